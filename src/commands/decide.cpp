// decide: decisions checked against the suggestions, then sent per asset.
#include <optional>
#include <string_view>

#include <fmt/format.h>

#include "commands/decision_input.h"
#include "commands/decision_plan.h"
#include "commands/fetch_notes.h"
#include "commands/outcome.h"
#include "commands/reports.h"
#include "commands/run.h"
#include "logs/log.h"
#include "operations/connect.h"
#include "operations/operations.h"
#include "text/json.h"

namespace commands {
namespace {

// A decision file is a reviewed list, never this large; the bound keeps a
// wrong file (a device, a log) from filling the memory.
constexpr size_t kMaxDecisionFile = size_t{16} << 20;

// Each message of the tally through tell, then how many more there were.
template <typename Tell>
void TellTally(const Tally& tally, Tell&& tell) {
  for (const std::string& line : tally.Shown()) tell(line);
  if (tally.Count() > tally.Shown().size()) tell(fmt::format("... and {} more", tally.Count() - tally.Shown().size()));
}

// The open suggestions, and the decided ones when an ID is not open: a file
// applied before names suggestions that are decided by now.
struct Checked {
  DecisionPlan plan;
  bool complete = true;  // every asset could be asked, so an unknown ID is wrong
};

std::optional<Checked> Check(const DecisionInput& input, model::State& state, Outcome& outcome) {
  auto open = operations::FetchTuningEvents(state, state.tuningConfig.AssetsIds, "");
  if (!open) {
    outcome.Fail("nothing was sent: cannot get tuning events: " + open.error().Plain());
    return std::nullopt;
  }
  NameFetchProblems(*open, outcome);
  Checked checked{PlanDecisions(input.lines, open->records, nullptr), open->failures.empty()};
  if (checked.plan.unknown.empty()) return checked;

  auto decided = operations::FetchTuningEvents(state, state.tuningConfig.AssetsIds, "/review");
  if (!decided) {
    outcome.Fail("nothing was sent: cannot get decided tuning events: " + decided.error().Plain());
    return std::nullopt;
  }
  NameFetchProblems(*decided, outcome);
  checked.plan = PlanDecisions(input.lines, open->records, &decided->records);
  checked.complete = checked.complete && decided->failures.empty();
  return checked;
}

// Names the wrong lines, the malformed ones first, then the unknown IDs, at
// most kShown of them; true when there were any. An ID may belong to an
// asset that could not be asked; then it is not known to be wrong, only
// unchecked: a failure, not a usage error.
bool TellWrongLines(const DecisionInput& input, const Checked& checked, Outcome& outcome) {
  Tally wrong = input.bad;
  for (const DecisionLine* d : checked.plan.unknown) {
    wrong.Add([&] {
      return fmt::format("{}: no tuning suggestion has the ID \"{}\": {}", d->where, text::JsonEscaped(d->id),
                         text::JsonEscaped(d->text));
    });
  }
  for (size_t i = 0; i < wrong.Shown().size(); ++i) {
    const bool malformed = i < input.bad.Shown().size();
    if (malformed || checked.complete) {
      outcome.Usage(wrong.Shown()[i]);
    } else {
      outcome.Fail(wrong.Shown()[i]);
    }
  }
  if (wrong.Count() > wrong.Shown().size()) {
    outcome.Note(fmt::format("... and {} more", wrong.Count() - wrong.Shown().size()));
  }
  return !wrong.Empty();
}

// One request per asset; an asset whose request fails is named, and the
// others are still sent. Returns what was sent.
std::vector<SentDecisions> Send(const operations::DecisionsByAsset& groups, model::State& state, Outcome& outcome) {
  std::vector<SentDecisions> sent;
  std::vector<std::string> failures;
  {
    // Failures are told once the progress line is gone from the terminal.
    ports::ProgressLine progress(*state.Aids, "Saving decisions", groups.size());
    for (const auto& [asset, decisions] : groups) {
      progress.Advance();
      if (auto st = operations::SendAssetDecisions(state, asset, decisions); !st) {
        failures.push_back(
            fmt::format("decisions of asset {} were not sent: {}", text::JsonEscaped(asset), st.error().Plain()));
        continue;
      }
      logs::InfoLog.Print(fmt::format("sent {} decisions of asset: {}", decisions.size(), asset));
      sent.push_back({asset, decisions});
    }
  }
  for (const std::string& failure : failures) outcome.Fail(failure);
  return sent;
}

}  // namespace

int RunDecide(const CommandLine& line, model::State& state, Streams& streams) {
  Outcome outcome(streams);
  DecisionInput input;
  if (!line.file.empty()) {
    auto content =
        line.file == "-" ? streams.readInput(kMaxDecisionFile) : streams.readFile(line.file, kMaxDecisionFile);
    if (!content) {
      outcome.Usage("cannot read the decisions: " + content.error().Plain());
      return outcome.Status();
    }
    ParseDecisionFile(line.file == "-" ? "standard input" : line.file, *content, input);
  }
  ParseDecisionArgs(line.words, input);
  RejectConflicts(input);
  if (input.lines.empty() && input.bad.Empty()) {
    outcome.Usage("no decisions were given");
    return outcome.Status();
  }

  // Every ID must be known before anything is sent.
  auto checked = Check(input, state, outcome);
  if (!checked) {
    TellTally(input.bad, [&](std::string_view bad) { outcome.Usage(bad); });
    return outcome.Status();
  }
  if (TellWrongLines(input, *checked, outcome)) {
    outcome.Note("nothing was sent");
    return outcome.Status();
  }
  const DecisionPlan& plan = checked->plan;
  TellTally(plan.kept, [&](std::string_view kept) { outcome.Note(kept); });

  const auto groups = operations::GroupDecisions(plan.send);
  if (groups.empty()) {
    outcome.Note(plan.kept.Empty() ? "nothing to send: every decision given is undecided"
                                   : "nothing to send: every decision given is made already or undecided");
  }
  if (line.dryRun) {
    std::vector<SentDecisions> planned;
    for (const auto& [asset, decisions] : groups) planned.push_back({asset, decisions});
    outcome.Note("dry run: nothing was sent");
    outcome.Write(line.format == Format::json ? SentJson(planned) : SentText(planned, "to send"));
    return outcome.Status();
  }
  if (!groups.empty()) {
    if (auto st = operations::detail::Connect(state, "failed to connect to tuning service"); !st) {
      outcome.Fail("nothing was sent: " + st.error().Plain());
      return outcome.Status();
    }
  }
  const std::vector<SentDecisions> sent = Send(groups, state, outcome);
  outcome.Write(line.format == Format::json ? SentJson(sent) : SentText(sent, "sent"));
  return outcome.Status();
}

}  // namespace commands
