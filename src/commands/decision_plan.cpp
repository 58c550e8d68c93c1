/*
 * Joins the given decisions with the service's suggestions by ID. Each match takes its entry out
 * of a map, over the open list first and the decided one second, so whatever the map still holds
 * at the end is unknown. plan.unknown points into the caller's lines, which must outlive the plan
 * and not be changed meanwhile.
 */
#include "commands/decision_plan.h"

#include <map>
#include <string_view>

#include <fmt/format.h>

#include "commands/reports.h"
#include "operations/operations.h"
#include "text/ascii.h"
#include "text/json.h"

namespace commands {

DecisionPlan PlanDecisions(const std::vector<DecisionLine>& lines, const std::vector<model::TuneEvent>& open,
                           const std::vector<model::TuneEvent>* decided) {
  DecisionPlan plan;
  std::map<std::string_view, const DecisionLine*> given;
  // For a repeated ID emplace keeps the first line; after RejectConflicts each ID has just one.
  for (const DecisionLine& d : lines) given.emplace(d.id, &d);

  for (const model::TuneEvent& e : open) {
    auto at = given.find(e.ID);
    if (at == given.end()) continue;
    plan.send.push_back(e);
    plan.send.back().Decision = at->second->decision;
    // Once erased, an ID that turns up again, here or among the decided suggestions, is not sent a
    // second time.
    given.erase(at);
  }
  if (decided != nullptr) {
    for (const model::TuneEvent& e : *decided) {
      auto at = given.find(e.ID);
      if (at == given.end()) continue;
      const DecisionLine& line = *at->second;
      // Only the service's value needs folding: the parser has put the line's decision in lower
      // case.
      const std::string now = text::ToLower(e.Decision);
      if (now == line.decision) {
        plan.kept.Add([&] {
          return fmt::format("{}: \"{}\" is decided {} already: skipped", line.where, text::JsonEscaped(line.id),
                             text::JsonEscaped(now));
        });
      } else if (line.decision == operations::kUndecided) {
        plan.kept.Add([&] {
          return fmt::format("{}: \"{}\" is decided {} already, and undecided is never sent: it stays so", line.where,
                             text::JsonEscaped(line.id), text::JsonEscaped(now));
        });
      } else {
        plan.send.push_back(e);
        plan.send.back().Decision = line.decision;
      }
      given.erase(at);
    }
  }
  // Walks lines and not the map, whose order is sorted by ID, to report in the order given.
  for (const DecisionLine& d : lines) {
    if (given.contains(d.id)) plan.unknown.push_back(&d);
  }
  return plan;
}

}  // namespace commands
