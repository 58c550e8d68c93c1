// Opening the log file so that only the user decides where its lines go.
//
// The tool often runs as root, and its log folder may be writable by others
// (or belong to another user). Whoever can write the folder could otherwise
// plant a link at the log's name and have root's lines appended to any file,
// make a dangling link create one, or put a FIFO there that blocks the start
// forever. So the file is opened without following a link and without
// waiting, must be a regular file, and in a folder that others can write to
// must belong to the user and have no other name.
#pragma once

#include <expected>
#include <string>

namespace logs::detail {

// Why a place was not used.
struct Refusal {
  bool permission = false;  // the system refused for lack of permission
  std::string why;          // "permission denied", "it is a symbolic link", ...
};

// Opens name inside dir (the working directory when dir is empty) for
// writing, appending when append is set, creating it with permission bits
// 0666 when it is missing. The descriptor is close-on-exec and blocking.
std::expected<int, Refusal> OpenLogFile(const std::string& dir, const std::string& name, bool append);

}  // namespace logs::detail
