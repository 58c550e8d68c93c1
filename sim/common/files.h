// Small file helpers shared by the simulated programs.
#pragma once

#include <optional>
#include <string>

namespace sim {

// The whole content, or nothing when the file cannot be read.
std::optional<std::string> ReadFile(const std::string& path);

// Writes the whole file at path to the descriptor fd, a large piece at a
// time, as a program that prints a file does. False when the file cannot be
// read or fd cannot take it.
bool CopyFileTo(const std::string& path, int fd);

// Replaces the file in one step (write a sibling, then rename), so a reader
// never sees half a file. Returns an error text, empty on success.
std::string WriteFileAtomically(const std::string& path, const std::string& content);

// Appends one line with a single write on a descriptor opened with O_APPEND,
// so lines of concurrent writers (several processes) never interleave.
// Returns an error text, empty on success.
std::string AppendLine(const std::string& path, std::string line);

}  // namespace sim
