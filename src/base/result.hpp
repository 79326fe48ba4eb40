#pragma once
// Errors are values. `Result<T>` carries either a T or an error (a message
// text by default); `Result<void>` carries success or an error.
//
//   Result<int> parse(std::string_view s);
//   Status save() {
//     SV_TRY_ASSIGN(int n, parse("4"));   // returns the error if parse failed
//     SV_TRY(write(n));                   // likewise for a Status
//     return ok();
//   }
// In coroutines use SV_CO_TRY / SV_CO_TRY_ASSIGN, which co_return instead.

#include <cassert>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace sv {

template <class E>
struct Err {
  E error;
};

template <class E>
Err<std::decay_t<E>> err(E&& e) {
  return Err<std::decay_t<E>>{std::forward<E>(e)};
}
inline Err<std::string> err(const char* e) { return Err<std::string>{std::string(e)}; }

namespace detail {
template <class T>
inline constexpr bool is_err_v = false;
template <class E>
inline constexpr bool is_err_v<Err<E>> = true;
}  // namespace detail

template <class T, class E = std::string>
class [[nodiscard]] Result {
  static_assert(!std::is_reference_v<T>, "Result<T&>: use a pointer or std::reference_wrapper");

 public:
  using value_type = T;
  using error_type = E;

  // An empty error, never a success: asio needs a default value for the
  // result of a coroutine that threw (co_spawn), and a forgotten assignment
  // must not read as ok.
  Result() requires std::is_default_constructible_v<E> : data_(std::in_place_index<1>) {}
  Result(const T& v) : data_(std::in_place_index<0>, v) {}
  Result(T&& v) : data_(std::in_place_index<0>, std::move(v)) {}
  template <class U, class = std::enable_if_t<
                         std::is_constructible_v<T, U&&> && !std::is_same_v<std::decay_t<U>, Result> &&
                         !std::is_same_v<std::decay_t<U>, T> && !detail::is_err_v<std::decay_t<U>>>>
  Result(U&& v) : data_(std::in_place_index<0>, std::forward<U>(v)) {}
  template <class F, class = std::enable_if_t<std::is_constructible_v<E, F&&>>>
  Result(Err<F> e) : data_(std::in_place_index<1>, std::move(e.error)) {}

  bool ok() const { return data_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & {
    assert(ok());
    return std::get<0>(data_);
  }
  const T& value() const& {
    assert(ok());
    return std::get<0>(data_);
  }
  T&& value() && {
    assert(ok());
    return std::get<0>(std::move(data_));
  }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const E& error() const& {
    assert(!ok());
    return std::get<1>(data_);
  }
  E&& error() && {
    assert(!ok());
    return std::get<1>(std::move(data_));
  }

  template <class U>
  T value_or(U&& fallback) const& {
    return ok() ? std::get<0>(data_) : static_cast<T>(std::forward<U>(fallback));
  }
  template <class U>
  T value_or(U&& fallback) && {
    return ok() ? std::get<0>(std::move(data_)) : static_cast<T>(std::forward<U>(fallback));
  }

 private:
  std::variant<T, E> data_;
};

template <class E>
class [[nodiscard]] Result<void, E> {
 public:
  using value_type = void;
  using error_type = E;

  Result() = default;
  template <class F, class = std::enable_if_t<std::is_constructible_v<E, F&&>>>
  Result(Err<F> e) : error_(std::in_place, std::move(e.error)) {}

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  const E& error() const& {
    assert(!ok());
    return *error_;
  }
  E&& error() && {
    assert(!ok());
    return std::move(*error_);
  }

 private:
  // optional, so an error type needs no default constructor.
  std::optional<E> error_;
};

using Status = Result<void>;

inline Status ok() { return {}; }

}  // namespace sv

#define SV_RESULT_CONCAT_INNER(a, b) a##b
#define SV_RESULT_CONCAT(a, b) SV_RESULT_CONCAT_INNER(a, b)

// Propagates the error of an expression returning a Result.
#define SV_TRY(expr) SV_TRY_IMPL(expr, return )

// Evaluates `expr`; on error returns it, else moves the value into `lhs`
// (a declaration such as `auto x` or an existing variable).
#define SV_TRY_ASSIGN(lhs, expr) \
  SV_TRY_ASSIGN_IMPL(SV_RESULT_CONCAT(sv_try_result_, __LINE__), lhs, expr, return )

// The same two for coroutines.
#define SV_CO_TRY(expr) SV_TRY_IMPL(expr, co_return )
#define SV_CO_TRY_ASSIGN(lhs, expr) \
  SV_TRY_ASSIGN_IMPL(SV_RESULT_CONCAT(sv_try_result_, __LINE__), lhs, expr, co_return )

#define SV_TRY_IMPL(expr, ret)                                                  \
  do {                                                                          \
    auto&& sv_try_result_ = (expr);                                             \
    if (!sv_try_result_.ok()) ret ::sv::err(std::move(sv_try_result_).error()); \
  } while (false)

#define SV_TRY_ASSIGN_IMPL(tmp, lhs, expr, ret)         \
  auto tmp = (expr);                                    \
  if (!tmp.ok()) ret ::sv::err(std::move(tmp).error()); \
  lhs = std::move(tmp).value()
