#include "commands/json_array.h"

#include <cstring>

namespace commands {

void ObjectsToArray::Start(std::string& out) { out += "[\n"; }

void ObjectsToArray::Feed(std::string_view piece, std::string& out) {
  while (!piece.empty()) {
    if (lineEndHeld_) {
      // A line end is let through once the next byte shows whether an
      // object begins after it.
      lineEndHeld_ = false;
      out += piece.front() == '{' ? ",\n" : "\n";
    }
    const void* found = std::memchr(piece.data(), '\n', piece.size());
    if (found == nullptr) {
      out.append(piece);
      return;
    }
    const size_t at = static_cast<size_t>(static_cast<const char*>(found) - piece.data());
    out.append(piece.substr(0, at));
    lineEndHeld_ = true;
    piece.remove_prefix(at + 1);
  }
}

void ObjectsToArray::Finish(std::string& out) {
  if (lineEndHeld_) out += '\n';
  lineEndHeld_ = false;
  out += "]\n";
}

}  // namespace commands
