// A value or an error, returned across module boundaries instead of throwing.
//
//   Result<Script> r = load_script(paths, id);
//   if (!r) return r.error();
//   use(*r);
//
// Result<void> carries only success or an error. The error type defaults to
// AppError; layers below the application use their own error types.
//
// TRY passes a failure on to the caller and otherwise gives the value:
//
//   Script script = TRY(load_script(paths, id));
//   TRY(write_script(paths, script));
#pragma once

#include <cassert>
#include <type_traits>
#include <utility>
#include <variant>

namespace vellora {

class AppError;

// Wraps an error so that it converts into any Result<T, E>.
template <typename E>
struct Failure {
  E error;
};

template <typename E>
Failure<std::decay_t<E>> fail(E&& error) {
  return {std::forward<E>(error)};
}

template <typename T, typename E = AppError>
class [[nodiscard]] Result {
 public:
  using value_type = T;
  using error_type = E;

  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(E error) : state_(std::in_place_index<1>, std::move(error)) {}
  template <typename F>
  requires std::is_constructible_v<E, F> Result(Failure<F> failure)
      : state_(std::in_place_index<1>, E(std::move(failure.error))) {}

  bool has_value() const { return state_.index() == 0; }
  explicit operator bool() const { return has_value(); }

  T& value() & {
    assert(has_value());
    return std::get<0>(state_);
  }
  const T& value() const& {
    assert(has_value());
    return std::get<0>(state_);
  }
  T&& value() && {
    assert(has_value());
    return std::get<0>(std::move(state_));
  }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  E& error() & {
    assert(!has_value());
    return std::get<1>(state_);
  }
  const E& error() const& {
    assert(!has_value());
    return std::get<1>(state_);
  }
  E&& error() && {
    assert(!has_value());
    return std::get<1>(std::move(state_));
  }

  template <typename U>
  T value_or(U&& fallback) const& {
    return has_value() ? value() : static_cast<T>(std::forward<U>(fallback));
  }

 private:
  std::variant<T, E> state_;
};

template <typename E>
class [[nodiscard]] Result<void, E> {
 public:
  using value_type = void;
  using error_type = E;

  Result() = default;
  Result(E error) : error_(std::move(error)), failed_(true) {}
  template <typename F>
  requires std::is_constructible_v<E, F> Result(Failure<F> failure)
      : error_(E(std::move(failure.error))), failed_(true) {}

  bool has_value() const { return !failed_; }
  explicit operator bool() const { return has_value(); }

  E& error() & {
    assert(failed_);
    return error_;
  }
  const E& error() const& {
    assert(failed_);
    return error_;
  }
  E&& error() && {
    assert(failed_);
    return std::move(error_);
  }

 private:
  E error_{};
  bool failed_ = false;
};

// The value of a Result taken out of it, by value (nothing for Result<void>).
template <typename T, typename E>
T take_value(Result<T, E>&& result) {
  return std::move(result).value();
}
template <typename E>
void take_value(Result<void, E>&&) {}

}  // namespace vellora

// Returns the error of the Result `expression` from the enclosing function,
// which must return a Result whose error type the error converts to;
// otherwise the expression's value is the Result's value. A GNU statement
// expression, which GCC and Clang both accept.
#define TRY(expression)                                      \
  __extension__({                                            \
    auto&& try_result_ = (expression);                       \
    if (!try_result_) return std::move(try_result_).error(); \
    ::vellora::take_value(std::move(try_result_));           \
  })
