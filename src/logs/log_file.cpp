#include "logs/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "errors/error.h"

namespace logs::detail {

namespace {

constexpr const char* kLink = "it is a symbolic link";
constexpr const char* kNotRegular = "it is not a regular file";

std::unexpected<Refusal> refuse(std::string why) { return std::unexpected(Refusal{false, std::move(why)}); }

std::unexpected<Refusal> failed(int err) {
  return std::unexpected(Refusal{err == EACCES || err == EPERM, errors::Reason(err)});
}

// Whether someone besides the user (and root) may add, rename or remove
// names in the folder.
bool othersMayWrite(const struct stat& folder) {
  const bool foreignOwner = folder.st_uid != ::geteuid() && folder.st_uid != 0;
  return foreignOwner || (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

}  // namespace

std::expected<int, Refusal> OpenLogFile(const std::string& dir, const std::string& name, bool append) {
  // Everything below is looked at through the one folder opened here, so
  // that the folder checked is the folder written to.
  Descriptor folder(::open(dir.empty() ? "." : dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0) return failed(errno);
  struct stat folderStat {};
  if (::fstat(folder.get(), &folderStat) != 0) return failed(errno);
  const bool shared = othersMayWrite(folderStat);

  // A FIFO or a device is refused before it is opened: opening one may wait
  // or act on the device.
  struct stat st {};
  if (::fstatat(folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(st.st_mode)) return refuse(kLink);
    if (!S_ISREG(st.st_mode)) return refuse(kNotRegular);
  }

  // The same again as the file is opened, should the name change meanwhile:
  // a link is not followed, and a FIFO without a reader fails at once.
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK | (append ? O_APPEND : 0);
  Descriptor file(::openat(folder.get(), name.c_str(), flags, 0666));
  if (file.get() < 0) {
    if (errno == ELOOP) return refuse(kLink);
    if (errno == ENXIO) return refuse(kNotRegular);
    return failed(errno);
  }
  if (::fstat(file.get(), &st) != 0) return failed(errno);
  if (!S_ISREG(st.st_mode)) return refuse(kNotRegular);
  if (shared && st.st_uid != ::geteuid()) {
    return refuse("it belongs to another user, in a folder that others can write to");
  }
  // A hard link made by someone else would send the lines into the file it
  // names elsewhere.
  if (shared && st.st_nlink > 1) {
    return refuse("it has another name (a hard link), in a folder that others can write to");
  }
  // A regular file never waits; the lines are written the usual way.
  ::fcntl(file.get(), F_SETFL, ::fcntl(file.get(), F_GETFL) & ~O_NONBLOCK);
  return file.release();
}

}  // namespace logs::detail
