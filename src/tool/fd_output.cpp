/*
 * Gathers small writes in pending_ and sends them to the descriptor once limit_ would be passed or
 * Flush is called. A failed report write raises the shared stop_, which a diagnostics stream
 * consults before it writes.
 */
#include "tool/fd_output.h"

#include <unistd.h>

#include <cerrno>

namespace tool {

errors::Status FdOutput::Write(std::string_view bytes) {
  if (carries_ == Carries::Diagnostics && stop_.ReaderLeft()) return {};
  if (pending_.size() + bytes.size() <= limit_) {
    pending_.append(bytes);
    return {};
  }
  // What is pending goes out first, so that the bytes keep their order.
  if (auto st = Flush(); !st) return st;
  // A large piece goes out as it is instead of through the buffer.
  if (bytes.size() >= limit_) return writeAll(bytes);
  pending_.append(bytes);
  return {};
}

errors::Status FdOutput::Flush() {
  if (carries_ == Carries::Diagnostics && stop_.ReaderLeft()) pending_.clear();
  if (pending_.empty()) return {};
  auto st = writeAll(pending_);
  // Cleared even after a failure, so that the destructor's Flush does not send part of it twice.
  pending_.clear();
  return st;
}

errors::Status FdOutput::writeAll(std::string_view bytes) {
  if (broken_) return errors::Fail(errors::New("the output is closed"));
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      broken_ = true;
      if (carries_ == Carries::Report) stop_.Request(err);
      return errors::Fail(errors::OsError("write", err));
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

}  // namespace tool
