/*
 * Carries success or failure in one object that callers test before reading either side. The
 * implicit constructors let a function return a plain value or fail(...) directly. The void form
 * has no value to hold, so it keeps a flag and a string, and its error() is readable, though
 * empty, on success.
 */
#pragma once
// Operations return their value or one message text; this is the carrier.
#include <string>
#include <utility>
#include <variant>

namespace util {

struct Error {
  std::string text;
};

inline Error fail(std::string text) { return Error{std::move(text)}; }

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::move(value)) {}
  Result(Error e) : v_(std::move(e)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  // Throws std::bad_variant_access when an Error is held, so test ok() first.
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  /// The message text; only valid when !ok().
  const std::string& error() const { return std::get<1>(v_).text; }

 private:
  std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  // Default construction means success, which lets a function end with return {}.
  Result() = default;
  Result(Error e) : ok_(false), err_(std::move(e.text)) {}

  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  const std::string& error() const { return err_; }

 private:
  bool ok_ = true;
  std::string err_;
};

using Status = Result<void>;

}  // namespace util
