// Reading a whole input into memory, bounded: what the tool reads whole (a
// file of decisions, standard input) is small when it is right, and a wrong
// one (a device, a log) must not fill the memory.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "errors/error.h"

namespace io {

// Everything fd gives until its end; fails once more than limit bytes came.
// name stands for the input in the messages: "read NAME: reason", "NAME:
// larger than LIMIT bytes". fd stays open.
errors::Result<std::string> ReadUpTo(int fd, std::string_view name, size_t limit);

// The file at path as ReadUpTo reads it; "open PATH: reason" when it cannot
// be opened.
errors::Result<std::string> ReadFileUpTo(const std::string& path, size_t limit);

}  // namespace io
