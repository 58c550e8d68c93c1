#include "menus/suggestion_screen.h"

#include <cstdio>
#include <exception>
#include <utility>

#include <fmt/format.h>

#include "logs/log.h"
#include "menus/decision_menu.h"
#include "menus/suggestion_list.h"
#include "menus/yes_or_no.h"
#include "operations/operations.h"
#include "text/logs_view.h"

namespace menus {

namespace {

constexpr std::string_view kLogsSeparator = "\n===================================\n";

}  // namespace

TuneEventMenu::TuneEventMenu(Arena& arena, model::TuneEvent* chosen, std::string asset,
                             operations::SpooledLogs logs)
    : Menu(arena, fmt::format("[tarn-gate/tuning/{}] Choose option [Save]:", asset)),
      chosenTuning(chosen),
      chosenAsset(std::move(asset)),
      chosenTuningLogs(std::move(logs)) {}

model::MenuStage* newTuningEventMenu(model::State& state, TuningEvents* list, model::TuneEvent* chosen) {
  auto logs = operations::GetTuningEventLogs(state, *chosen);
  if (!logs) {
    logs::WarnLog.Print(fmt::format("failed to get tuning events logs for tuningID: {}, err: {}", chosen->ID,
                                    logs.error().Detailed()));
    fmt::print("Failed to retrieve logs\n");
    // A full or unusable temporary directory is this host's fault, not the
    // service's: the operator is told what to free or fix.
    if (const errors::Error* local = operations::SpoolFailure(logs.error())) fmt::print("{}\n", local->Plain());
    return list;
  }

  Arena& arena = list->arena();
  auto* screen = arena.Make<TuneEventMenu>(arena, chosen, list->chosenAsset, std::move(*logs));
  auto view = [screen](model::State& s) { return screen->viewLogs(s); };
  auto save = [screen](model::State& s) { return screen->saveLogs(s); };
  // Logs can run to many rows, so the operator is told how many first; the
  // alternative offered is the export file rather than nothing.
  auto* confirmView = NewYesOrNoMenu(
      arena, GetOperationHandler(screen, view), GetOperationHandler(screen, save),
      fmt::format("\n[tarn-gate/tuning/view-logs/{}] The number of logs rows is: {}\nDo you still want to show on "
                  "screen? (y/n)",
                  chosen->ID, screen->chosenTuningLogs.Rows()));
  screen->AddOption("1", "View logs", SimpleTransitHandler(confirmView));
  screen->AddOption("2", "Export logs to 'chosenTuningLogs.csv'", GetOperationHandler(screen, save));
  screen->AddOption("3", "set a decision", SimpleTransitHandler(newApplyDecision(arena, screen, chosen)));
  screen->AddSave([list](model::State&, const std::string&) -> model::MenuStage* {
    return NewYesOrNoMenu(
        list->arena(), [list](model::State& s, const std::string& key) { return list->saveDecisions(s, key); },
        SimpleTransitHandler(list), "Do you want to apply now? (y/n)");
  });
  screen->AddBack(list);
  return screen;
}

errors::Status TuneEventMenu::viewLogs(model::State&) {
  // Written out in pieces: a suggestion may carry a hundred thousand logged
  // requests, and their JSON text need not be held whole.
  auto written = writePrettyCSV(chosenTuningLogs, stdout);
  if (!written) {
    fmt::print("failed to generate logs to view\n");
    fmt::print("{}", kLogsSeparator);
    return errors::Fail(written.error());
  }
  fmt::print("{}", kLogsSeparator);
  return {};
}

errors::Status TuneEventMenu::saveLogs(model::State&) {
  return operations::SaveTuningEventLogs(chosenTuning->ID, chosenTuningLogs);
}

errors::Status writePrettyCSV(const operations::SpooledLogs& logs, std::FILE* out) {
  try {
    return logs.WriteView([out](std::string_view piece) -> errors::Status {
      std::fwrite(piece.data(), 1, piece.size(), out);
      return {};
    });
  } catch (const std::exception& e) {
    return errors::Fail(errors::Errorf("Failed to pretty logs, err: {}", e.what()));
  }
}

}  // namespace menus
