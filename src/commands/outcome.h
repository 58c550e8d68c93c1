// What one command has done so far: its exit status, its failures named on
// standard error, its report written to the output.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "commands/output.h"
#include "model/state.h"

namespace commands {

class Outcome {
 public:
  explicit Outcome(Streams& streams) : streams_(streams) {}

  // A request failed: named on standard error; the status becomes 1.
  void Fail(std::string_view line);
  // The command line asked for something impossible: the status becomes 2.
  void Usage(std::string_view line);
  // Worth knowing, no failure.
  void Note(std::string_view line);
  // Part of the report; a failure to write is a failure of the command, and
  // nothing more is written after it.
  void Write(std::string_view text);
  bool WriteFailed() const { return writeFailed_; }
  int Status() const { return status_; }

 private:
  Streams& streams_;
  int status_ = kSucceeded;
  bool writeFailed_ = false;
};

// The assets a stats or events command asks for: the words and -asset in
// the order given (each once), or every asset of the policy when none is
// given. A given asset that is not in the policy is a failure.
std::vector<std::string> ChosenAssets(const std::vector<std::string>& words, const std::string& asset,
                                      const model::State& state, Outcome& outcome);

}  // namespace commands
