#pragma once
// A value or an error text: how fallible operations report failure across the backend's
// module boundaries (gcc 12 has no std::expected).
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace kelvari::backend {

struct Error {
  std::string code;     // short machine code, e.g. "INVALID_ID_TOKEN", "io"
  std::string message;  // human text, safe to show (never contains secrets)
};

template <class T>
class Result {
 public:
  Result(T value) : state_(std::move(value)) {}
  Result(Error error) : state_(std::move(error)) {}

  static Result failure(std::string code, std::string message) {
    return Result(Error{std::move(code), std::move(message)});
  }

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const Error& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, Error> state_;
};

// For operations that return nothing on success.
struct Done {};
using Status = Result<Done>;
inline Status success() { return Status(Done{}); }

}  // namespace kelvari::backend
