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

struct DecisionInput {
  std::vector<DecisionLine> lines;  // the well-formed ones, in order
  std::vector<std::string> bad;     // one message per bad line, naming it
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
