// The reading of command-line options: one or two leading dashes, a value
// after "=" or in the next argument, switches that take an optional "=true"
// or "=false", a later occurrence overriding an earlier one, and the fixed
// messages for a malformed command line. The global options and the
// options of every command are read by these same rules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace text::flags {

enum class Kind { text, integer, boolean };

struct Option {
  std::string_view name;  // without dashes
  Kind kind;
};

// One option as it stood on the command line.
struct Setting {
  size_t option = 0;   // index into the table given to Read
  std::string text;    // the value of a text option
  int64_t number = 0;  // the value of an integer option
  bool truth = false;  // the value of a switch
};

enum class Ending {
  done,       // an argument that is no option, a lone "-", "--", or the end
  help,       // "-h", which is no option, asks for help
  malformed,  // message holds the line for standard error
};

struct Reading {
  std::vector<Setting> settings;  // in command-line order
  Ending ending = Ending::done;
  std::string message;
  size_t next = 0;          // the first argument not read as an option
  bool doubleDash = false;  // reading stopped at "--", which is used up
};

// Reads options from the start of args until an argument that does not
// start with a dash, a lone "-", or "--".
Reading Read(std::span<const std::string> args, std::span<const Option> options);

// s in double quotes, with quotes, backslashes, control and unprintable
// characters escaped, as the messages about malformed values show it.
std::string Quote(std::string_view s);

}  // namespace text::flags
