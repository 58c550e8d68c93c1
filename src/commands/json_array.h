// The logs view's objects made one JSON array. The view writes each object
// with its braces at the start of a line and its members indented, and every
// value as a JSON string (so no value holds a raw line end): a line that
// starts with "{" starts the next object, and a comma before its line end is
// all that is missing between two objects. The objects themselves pass
// through byte for byte, so the array holds exactly the view's row objects.
#pragma once

#include <string>
#include <string_view>

namespace commands {

class ObjectsToArray {
 public:
  // "[" and a line end.
  void Start(std::string& out);
  // The next piece of the view's text, cut anywhere.
  void Feed(std::string_view piece, std::string& out);
  // The held line end and "]" with a line end.
  void Finish(std::string& out);

 private:
  bool lineEndHeld_ = false;
};

}  // namespace commands
