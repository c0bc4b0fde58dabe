// The error record of the whole system and the result type that carries it.
//
// Every fallible operation answers a Result<T>: a value or an EngineError.
// Nothing is thrown across a module boundary; code that calls a throwing
// library catches at the smallest scope and turns the failure into the
// EngineError that the system specifies. Both types are plain values: safe to
// copy and move between threads, not synchronised themselves.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include <nlohmann/json.hpp>

namespace quillet {

// The 14 kinds, in their fixed order; the numbers are part of the interface.
enum class ErrorKind : std::uint8_t {
  TabNotFound = 0,
  Navigation,
  Snapshot,
  View,
  Input,
  Evaluate,
  Dom,
  Io,
  Timeout,
  Unsupported,
  Plugin,
  InvalidArgument,
  NotInitialized,
  Internal,
};

// "tab_not_found", "navigation", ...: the form used in texts and JSON.
std::string_view error_kind_name(ErrorKind kind);

struct EngineError {
  std::string message;
  ErrorKind kind = ErrorKind::Internal;

  EngineError() = default;
  EngineError(ErrorKind k, std::string msg) : message(std::move(msg)), kind(k) {}

  // "quillet[{kind}]: {message}"
  std::string display() const;
  // {"error": {"kind": <kind name>, "message": <message>}}
  nlohmann::json serialize_value() const;

  // A JSON reader or writer failure: kind invalid_argument, "json: {description}".
  static EngineError from_json_error(std::string_view description);
  // An operating-system failure: kind io, "{description} (os error {errno})",
  // the display text of an I/O error.
  static EngineError from_io(int errno_value);

  bool operator==(const EngineError&) const = default;
};

// Shorthands for the common kinds keep call sites short.
inline EngineError err(ErrorKind kind, std::string msg) {
  return EngineError(kind, std::move(msg));
}

template <class T>
class [[nodiscard]] Result {
 public:
  using value_type = T;
  Result(const T& v) : v_(std::in_place_index<0>, v) {}
  Result(T&& v) : v_(std::in_place_index<0>, std::move(v)) {}
  template <class U, std::enable_if_t<std::is_constructible_v<T, U&&> &&
                                          !std::is_same_v<std::decay_t<U>, Result> &&
                                          !std::is_same_v<std::decay_t<U>, EngineError> &&
                                          !std::is_same_v<std::decay_t<U>, T>,
                                      int> = 0>
  Result(U&& v) : v_(std::in_place_index<0>, T(std::forward<U>(v))) {}
  Result(const EngineError& e) : v_(std::in_place_index<1>, e) {}
  Result(EngineError&& e) : v_(std::in_place_index<1>, std::move(e)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T* operator->() { return &std::get<0>(v_); }
  const T* operator->() const { return &std::get<0>(v_); }
  T& operator*() & { return std::get<0>(v_); }
  const T& operator*() const& { return std::get<0>(v_); }

  const EngineError& error() const& { return std::get<1>(v_); }
  EngineError&& error() && { return std::get<1>(std::move(v_)); }

 private:
  std::variant<T, EngineError> v_;
};

// Success without a value.
template <>
class [[nodiscard]] Result<void> {
 public:
  using value_type = void;
  Result() = default;
  Result(const EngineError& e) : err_(e), failed_(true) {}
  Result(EngineError&& e) : err_(std::move(e)), failed_(true) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const EngineError& error() const& { return err_; }
  EngineError&& error() && { return std::move(err_); }

 private:
  EngineError err_;
  bool failed_ = false;
};

using Status = Result<void>;

inline Status ok_status() { return Status(); }

}  // namespace quillet

// Propagate a failed Result from the enclosing function.
#define QUILLET_TRY(expr)                                               \
  do {                                                                  \
    auto&& quillet_try_r_ = (expr);                                     \
    if (!quillet_try_r_.ok()) return std::move(quillet_try_r_).error(); \
  } while (0)

// Bind the value of a Result or propagate its error.
#define QUILLET_CONCAT_INNER_(a, b) a##b
#define QUILLET_CONCAT_(a, b) QUILLET_CONCAT_INNER_(a, b)
#define QUILLET_ASSIGN_OR_RETURN(lhs, expr)                          \
  auto QUILLET_CONCAT_(quillet_r_, __LINE__) = (expr);               \
  if (!QUILLET_CONCAT_(quillet_r_, __LINE__).ok())                   \
    return std::move(QUILLET_CONCAT_(quillet_r_, __LINE__)).error(); \
  lhs = std::move(QUILLET_CONCAT_(quillet_r_, __LINE__)).value()
