// The file an export writes. The text goes to a new temporary file beside the
// target (made by us alone: never an existing file, never through a link,
// permission bits 0666 before the umask), is synced, and only then renamed
// over the target, so a failure half-way (a full disk) leaves an earlier
// export as it was. A target that exists and is not a regular file (a link, a
// FIFO, a device) is refused. Every failure comes back with the export's own
// texts: "failed creating file: ...", "failed writing file: ...", "failed
// closing file: ...".
#pragma once

#include <string>
#include <string_view>

#include "errors/error.h"

namespace operations {

class ExportFile {
 public:
  explicit ExportFile(std::string path);
  ~ExportFile();  // a file that was not closed is removed; the target stays as it was
  ExportFile(const ExportFile&) = delete;
  ExportFile& operator=(const ExportFile&) = delete;

  errors::Status Create();
  errors::Status Write(std::string_view piece);
  // Syncs the text and puts it in the target's place.
  errors::Status Close();
  const std::string& Path() const { return path_; }

 private:
  void abandon();
  std::string path_;
  std::string shown_;  // the path as messages show it: control bytes written visibly
  std::string tempPath_;
  int fd_ = -1;
};

// "failed creating file: P, err: open P: reason".
errors::Error ExportCreateError(const std::string& path, std::string_view reason);

}  // namespace operations
