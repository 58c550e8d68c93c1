// Decision lines of a file and decision arguments: what is taken, and how
// each wrong line is named.
#include "commands/decision_input.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using testing::ElementsAre;

// Joins place, ID and decision of each accepted line into one string, so a single ElementsAre
// checks all three and their order as well.
std::vector<std::string> Taken(const commands::DecisionInput& in) {
  std::vector<std::string> out;
  for (const auto& l : in.lines) out.push_back(l.where + " " + l.id + "=" + l.decision);
  return out;
}

TEST(DecisionInput, FileLines) {
  commands::DecisionInput in;
  // Nine lines go in. The "#" line and the empty one give neither a decision nor an error but
  // still count, so the first decision is at d.csv:2 and the next at d.csv:4. The last line has no
  // line end and is taken all the same.
  commands::ParseDecisionFile("d.csv",
                              "# reviewed\n"
                              "f3a1,benign\r\n"
                              "\n"
                              "  id with blank , MALICIOUS \n"
                              "a,b,Dismiss\n"
                              "nocomma\n"
                              ",benign\n"
                              "x,maybe\n"
                              "y,undecided",
                              in);
  // The last comma divides a line, so "a,b,Dismiss" has the ID "a,b". Blanks around a field and
  // the "\r" go, blanks inside an ID stay, and decisions come out in lower case.
  EXPECT_THAT(Taken(in), ElementsAre("d.csv:2 f3a1=benign", "d.csv:4 id with blank=malicious", "d.csv:5 a,b=dismiss",
                                     "d.csv:9 y=undecided"));
  EXPECT_THAT(in.bad.Shown(), ElementsAre("d.csv:6: expected EVENT_ID,DECISION: nocomma",
                                  "d.csv:7: the EVENT_ID is empty: ,benign",
                                  "d.csv:8: unknown decision \"maybe\" (undecided, benign, malicious or dismiss): x,maybe"));
}

TEST(DecisionInput, ArgumentsAndConflicts) {
  commands::DecisionInput in;
  const std::vector<std::string> args{"e1=Benign", "e2", "e1=benign", "e3=dismiss", "e3=malicious", "e\x1b=x"};
  commands::ParseDecisionArgs(args, in);
  // Conflicts can be found only once all arguments are read, so argument 5 is named after argument
  // 6. The first decision for e3 stays; the second "e1=benign" agrees with "e1=Benign" and is
  // dropped without an error.
  commands::RejectConflicts(in);
  EXPECT_THAT(Taken(in), ElementsAre("argument 1 e1=benign", "argument 4 e3=dismiss"));
  EXPECT_THAT(in.bad.Shown(), ElementsAre("argument 2: expected EVENT_ID=DECISION: e2",
                                  "argument 6: unknown decision \"x\" (undecided, benign, malicious or dismiss): "
                                  "e\\u001b=x",
                                  "argument 5: \"e3\" was given \"dismiss\" at argument 4 already: e3=malicious"));
}

// A file of wrong lines (a log given by mistake) is counted whole and told
// in its first lines only.
TEST(DecisionInput, WrongLinesAreCountedButOnlyTheFirstAreKept) {
  std::string content;
  for (int i = 0; i < 100000; ++i) content += "GET /index.html 200\n";
  content += "e1,benign\n";
  commands::DecisionInput in;
  commands::ParseDecisionFile("access.log", content, in);
  EXPECT_EQ(in.bad.Count(), 100000u);
  ASSERT_EQ(in.bad.Shown().size(), commands::Tally::kShown);
  EXPECT_EQ(in.bad.Shown().front(), "access.log:1: expected EVENT_ID,DECISION: GET /index.html 200");
  EXPECT_EQ(in.bad.Shown().back(), "access.log:20: expected EVENT_ID,DECISION: GET /index.html 200");
  EXPECT_THAT(Taken(in), ElementsAre("access.log:100001 e1=benign"));
}

}  // namespace
