#include "operations/export_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "logs/write_all.h"

namespace operations {

ExportFile::ExportFile(std::string path) : path_(std::move(path)) {}

ExportFile::~ExportFile() {
  if (fd_ >= 0) ::close(fd_);
}

errors::Status ExportFile::Create() {
  fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    const int err = errno;
    return errors::Fail(
        errors::Errorf("failed creating file: {}, err: {}", path_, errors::OsError("open", path_, err).Plain()));
  }
  return {};
}

errors::Status ExportFile::Write(std::string_view piece) {
  if (const int err = logs::WriteAll(fd_, piece); err != 0) {
    return errors::Fail(
        errors::Errorf("failed writing file: {}, err: {}", path_, errors::OsError("write", path_, err).Plain()));
  }
  return {};
}

errors::Status ExportFile::Close() {
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) {
    const int err = errno;
    return errors::Fail(
        errors::Errorf("failed closing file: {}, err: {}", path_, errors::OsError("close", path_, err).Plain()));
  }
  return {};
}

}  // namespace operations
