// Where streamed text goes: the logs of a suggestion, read back from their
// kept file, reach the pager, standard output and the command mode's output
// through this one interface, a piece at a time and in order. A sink that
// cannot take a piece (a closed pipe, a full disk, a pager the operator has
// left) says why, and the writing stops there with that error.
#pragma once

#include <functional>
#include <string_view>

#include "errors/error.h"

namespace text {

using TextSink = std::function<errors::Status(std::string_view piece)>;

}  // namespace text
