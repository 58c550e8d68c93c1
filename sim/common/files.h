// Small file helpers shared by the simulated programs.
#pragma once

#include <optional>
#include <string>

namespace sim {

// The whole content, or nothing when the file cannot be read.
std::optional<std::string> ReadFile(const std::string& path);

// Replaces the file in one step (write a sibling, then rename), so a reader
// never sees half a file. Returns an error text, empty on success.
std::string WriteFileAtomically(const std::string& path, const std::string& content);

// Appends one line with a single write on a descriptor opened with O_APPEND,
// so lines of concurrent writers (several processes) never interleave.
// Returns an error text, empty on success.
std::string AppendLine(const std::string& path, std::string line);

}  // namespace sim
