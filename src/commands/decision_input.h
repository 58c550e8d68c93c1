// The decisions a decide command is given: "EVENT_ID,DECISION" lines of a
// file (or of standard input) and "EVENT_ID=DECISION" arguments. Decision
// names are taken in any letter case and kept in lower case.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace commands {

struct DecisionLine {
  std::string where;  // "FILE:LINE" or "argument N", for messages
  std::string text;   // the line or argument as given
  std::string id;
  std::string decision;
};

// Lines to be told about, such as the wrong lines of the decisions: every one
// counted, the first kShown kept with a message that names it. A file of
// millions of wrong lines (a log given by mistake) is told in a few lines,
// not in millions.
class Tally {
 public:
  static constexpr size_t kShown = 20;

  // Counts one more; message makes its text, and is called only while
  // fewer than kShown are kept.
  template <typename Make>
  void Add(Make&& message) {
    if (shown_.size() < kShown) shown_.push_back(message());
    ++count_;
  }
  const std::vector<std::string>& Shown() const { return shown_; }
  size_t Count() const { return count_; }
  bool Empty() const { return count_ == 0; }

 private:
  std::vector<std::string> shown_;
  size_t count_ = 0;
};

struct DecisionInput {
  std::vector<DecisionLine> lines;  // the well-formed ones, in order
  Tally bad;                        // the wrong ones
};

// Lines are trimmed of blanks, tabs and carriage returns; empty lines and
// lines that start with "#" are skipped. The ID is what stands before the
// last comma.
void ParseDecisionFile(std::string_view name, std::string_view content, DecisionInput& input);
// The ID is what stands before the last "=". Numbered from 1 in the order
// given.
void ParseDecisionArgs(std::span<const std::string> args, DecisionInput& input);

// "f3a1: benign" and "f3a1: malicious" for the same ID are bad lines; the
// same decision given twice is kept once.
void RejectConflicts(DecisionInput& input);

}  // namespace commands
