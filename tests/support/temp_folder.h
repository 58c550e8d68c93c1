// Temporary folders for tests: a fresh one under the system's temporary
// folder ($TMPDIR when set), and pointing $TMPDIR elsewhere for a while.
#pragma once

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace test_support {

// A new empty folder named PREFIX-XXXXXX in the temporary folder, removed
// with everything in it when the object goes. Throws std::runtime_error when
// it cannot be made: no test can go on without it.
class TempFolder {
 public:
  explicit TempFolder(const std::string& prefix = "tg-test") {
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec) throw std::runtime_error("no temporary folder: " + ec.message());
    std::string pattern = (base / (prefix + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("cannot make a folder in " + base.string() + ": " + std::strerror(errno));
    }
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // The path of NAME in the folder, as a string for the C calls.
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Points $TMPDIR at DIR for as long as it lives, then restores it (or unsets
// it, when it was not set).
class TmpdirAt {
 public:
  explicit TmpdirAt(const std::filesystem::path& dir) {
    if (const char* old = std::getenv("TMPDIR")) saved_ = old;
    ::setenv("TMPDIR", dir.c_str(), 1);
  }
  ~TmpdirAt() {
    if (saved_) ::setenv("TMPDIR", saved_->c_str(), 1);
    else ::unsetenv("TMPDIR");
  }
  TmpdirAt(const TmpdirAt&) = delete;
  TmpdirAt& operator=(const TmpdirAt&) = delete;

 private:
  std::optional<std::string> saved_;
};

}  // namespace test_support
