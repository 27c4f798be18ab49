#pragma once
// Result<T>: a value or the Status of why there is none. The backend never throws across its
// boundaries; callers test `ok()` (or the bool conversion) and read `value()` or `error()`.

#include <cassert>
#include <utility>
#include <variant>

#include "core/status.h"

namespace kelvari {

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::move(value)) {}          // NOLINT: implicit on purpose
  Result(Status error) : state_(std::move(error)) {      // NOLINT: implicit on purpose
    assert(!std::get<1>(state_).ok());
  }

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { assert(ok()); return std::get<0>(state_); }
  const T& value() const& { assert(ok()); return std::get<0>(state_); }
  T&& value() && { assert(ok()); return std::get<0>(std::move(state_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const Status& error() const { assert(!ok()); return std::get<1>(state_); }
  // OK when there is a value.
  Status status() const { return ok() ? Status() : error(); }

 private:
  std::variant<T, Status> state_;
};

}  // namespace kelvari
