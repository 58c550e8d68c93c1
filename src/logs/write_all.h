// Writing a whole text to a descriptor. The log file needs it for every line,
// and the other files the tool writes need the same care, so it lives with
// the lowest room that writes files.
#pragma once

#include <string_view>

namespace logs {

// Writes all of data, resuming after short writes and interruptions. Returns
// 0, or the errno of the write that failed. Only write(2) is called, so it
// may also run in a child between fork and exec.
int WriteAll(int fd, std::string_view data);

}  // namespace logs
