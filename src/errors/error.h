// Error values of the tool: a message, an optional cause and the place where
// the value was made. Failures travel as these values, never as exceptions.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace errors {

class Error {
 public:
  // A cause that did not come from this module (a shell status, a library's
  // complaint): only its text travels, with no place.
  static Error Foreign(std::string text);

  const std::string& Message() const;
  // The message, then ": " and the plain form of the cause, down the chain.
  std::string Plain() const;
  // Every error of the chain with the function, file and line where it was
  // made (the qualified name and the path in the source tree, see place.h);
  // a foreign cause ends the chain with its text alone.
  std::string Detailed() const;
  // The wrapped cause, or nullptr.
  const Error* Cause() const;
  bool Ours() const;

  // Used by the makers below; prefer New, Errorf, Wrap and Wrapf.
  static Error Make(std::string message, std::optional<Error> cause, const std::source_location& where);

 private:
  struct Node;
  std::shared_ptr<const Node> node_;
};

template <typename T>
using Result = std::expected<T, Error>;
// "An error or none".
using Status = std::expected<void, Error>;

inline std::unexpected<Error> Fail(Error e) { return std::unexpected<Error>(std::move(e)); }

// A format text that also records where it was written.
template <typename... Args>
struct FormatAt {
  fmt::format_string<Args...> format;
  std::source_location where;
  template <typename S>
  consteval FormatAt(const S& s, std::source_location w = std::source_location::current())
      : format(s), where(w) {}
};

Error New(std::string message, std::source_location where = std::source_location::current());

template <typename... Args>
Error Errorf(FormatAt<std::type_identity_t<Args>...> f, Args&&... args) {
  return Error::Make(fmt::format(f.format, std::forward<Args>(args)...), std::nullopt, f.where);
}

// Wrap with no error gives a fresh error with the message alone.
Error Wrap(const std::optional<Error>& err, std::string message,
           std::source_location where = std::source_location::current());

template <typename... Args>
Error Wrapf(const std::optional<Error>& err, FormatAt<std::type_identity_t<Args>...> f, Args&&... args) {
  return Error::Make(fmt::format(f.format, std::forward<Args>(args)...), err, f.where);
}

// The operating system's complaint about a file operation, in the form
// "open /path: permission denied".
Error OsError(std::string_view op, std::string_view path, int errnum);
// The same for an operation on no path: "pipe: too many open files".
Error OsError(std::string_view op, int errnum);
// The system's reason for errnum, starting with a lower-case letter.
std::string Reason(int errnum);

}  // namespace errors
