/*
 * Keeps a command's exit status in step with the messages that explain it. Fail and Usage write to
 * the error log and to the diagnostics, Note to the diagnostics alone, and a report that cannot be
 * written ends up in Fail as well.
 */
#include "commands/outcome.h"

#include <algorithm>

#include "commands/reports.h"
#include "logs/log.h"
#include "text/json.h"

namespace commands {

void Outcome::Fail(std::string_view line) {
  logs::ErrorLog.Print(line);
  (void)streams_.err.Write(DiagnosticLine(line));
  // A usage error outranks a failure: Fail after Usage leaves 2, while Usage after Fail turns 1
  // into 2.
  if (status_ == kSucceeded) status_ = kFailed;
}

void Outcome::Usage(std::string_view line) {
  logs::ErrorLog.Print(line);
  (void)streams_.err.Write(DiagnosticLine(line));
  status_ = kUsage;
}

void Outcome::Note(std::string_view line) { (void)streams_.err.Write(DiagnosticLine(line)); }

void Outcome::Write(std::string_view text) {
  if (writeFailed_ || text.empty()) return;
  if (auto st = streams_.out.Write(text); !st) {
    // Makes later calls return at once, so a broken output is named once and not for each record.
    writeFailed_ = true;
    Fail("cannot write the report: " + st.error().Plain());
  }
}

std::vector<std::string> ChosenAssets(const std::vector<std::string>& words, const std::string& asset,
                                      const model::State& state, Outcome& outcome) {
  std::vector<std::string> given = words;
  if (!asset.empty()) given.push_back(asset);
  // Tested before unknown assets are dropped: if none of the given ones is known, the result is
  // empty, not the whole policy.
  if (given.empty()) return state.tuningConfig.AssetsIds;

  const auto& known = state.tuningConfig.AssetsIds;
  std::vector<std::string> chosen;
  for (const std::string& a : given) {
    // Only accepted assets are in chosen, so an unknown one given twice is reported twice.
    if (std::ranges::find(chosen, a) != chosen.end()) continue;
    if (std::ranges::find(known, a) == known.end()) {
      outcome.Fail("asset is not in the agent's policy: " + text::JsonEscaped(a));
      continue;
    }
    chosen.push_back(a);
  }
  return chosen;
}

}  // namespace commands
