// The file an export writes: created (or emptied) with permission bits 0666
// before the umask, written in pieces, then closed. Every failure comes back
// with the export's own texts: "failed creating file: ...", "failed writing
// file: ...", "failed closing file: ...".
#pragma once

#include <string>
#include <string_view>

#include "errors/error.h"

namespace operations {

class ExportFile {
 public:
  explicit ExportFile(std::string path);
  ~ExportFile();  // closes a file that was not closed, and keeps what was written
  ExportFile(const ExportFile&) = delete;
  ExportFile& operator=(const ExportFile&) = delete;

  errors::Status Create();
  errors::Status Write(std::string_view piece);
  errors::Status Close();
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  int fd_ = -1;
};

}  // namespace operations
