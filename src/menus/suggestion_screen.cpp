#include "menus/suggestion_screen.h"

#include <exception>
#include <utility>

#include <fmt/format.h>

#include "logs/log.h"
#include "menus/ask_to_apply.h"
#include "menus/decision_menu.h"
#include "menus/logs_summary_block.h"
#include "menus/yes_or_no.h"
#include "operations/operations.h"
#include "text/logs_view.h"
#include "text/visible.h"

namespace menus {

namespace {

constexpr std::string_view kLogsSeparator = "\n===================================\n";

}  // namespace

SuggestionScreen::SuggestionScreen(RecordRef chosen, std::string asset, operations::SpooledLogs logs)
    : Menu(fmt::format("[tarn-gate/tuning/{}] Choose option [Save]:", text::Visible(asset))),
      chosenTuning(chosen),
      chosenAsset(std::move(asset)),
      chosenTuningLogs(std::move(logs)) {}

void SuggestionScreen::Display(model::State& state) {
  if (summary) {
    const auto size = state.Out->Size(ports::Stream::Out);
    const size_t columns = size && size->columns > 0 ? static_cast<size_t>(size->columns) : 80;
    state.Out->Write(ports::Stream::Out, SummaryBlock(*summary, state.Aids->Unicode(), columns));
  }
  Menu::Display(state);
}

StagePtr NewSuggestionScreen(model::State& state, TuningSession& session, RecordRef chosen, const std::string& asset,
                             StageRef list) {
  // The summary is only ever shown at a terminal: piped, the fetch does no
  // more than it did.
  std::optional<text::LogsSummarizer> summarizer;
  if (state.Aids->Interactive()) summarizer.emplace();
  auto logs = operations::GetTuningEventLogs(state, *chosen, summarizer ? &*summarizer : nullptr);
  if (!logs) {
    logs::WarnLog.Print(fmt::format("failed to get tuning events logs for tuningID: {}, err: {}",
                                    text::Visible(chosen->ID), logs.error().Detailed()));
    state.Out->Write(ports::Stream::Out, "Failed to retrieve logs\n");
    // A full or unusable temporary directory is this host's fault, not the
    // service's: the operator is told what to free or fix.
    if (const errors::Error* local = operations::SpoolFailure(logs.error())) {
      state.Out->Print("{}\n", local->Plain());
    }
    return Alive(list);
  }

  auto screen = NewStage<SuggestionScreen>(chosen, asset, std::move(*logs));
  if (summarizer) screen->summary = summarizer->Finish();
  screen->Keep(Alive(list));
  auto view = [s = screen.get()](model::State& st) { return s->ViewLogs(st); };
  auto save = [s = screen.get()](model::State& st) { return s->SaveLogs(st); };
  // Logs can run to many rows, so the operator is told how many first; the
  // alternative offered is the export file rather than nothing.
  auto& confirmView = screen->Own(NewYesOrNoMenu(
      GetOperationHandler(screen->Ref(), view), GetOperationHandler(screen->Ref(), save),
      fmt::format("\n[tarn-gate/tuning/view-logs/{}] The number of logs rows is: {}\nDo you still want to show on "
                  "screen? (y/n)",
                  text::Visible(chosen->ID), screen->chosenTuningLogs.Rows())));
  screen->AddOption("1", "View logs", SimpleTransitHandler(confirmView.Ref()));
  screen->AddOption("2", "Export logs to 'chosenTuningLogs.csv'", GetOperationHandler(screen->Ref(), save));
  DecisionMenu& decide = NewDecisionMenu(*screen, session, chosen);
  screen->AddOption("3", "set a decision", SimpleTransitHandler(decide.Ref()));
  screen->AddSave([&session, list](model::State&, const std::string&) { return AskToApply(session, list, list); });
  screen->AddBack(list);
  return screen;
}

errors::Status SuggestionScreen::ViewLogs(model::State& state) {
  // Written out in pieces: a suggestion may carry a hundred thousand logged
  // requests, and their JSON text need not be held whole. At a terminal the
  // pieces go straight into the pager's input.
  return state.Aids->Page(*state.Out, [&](ports::Page& page) -> errors::Status {
    auto written = WritePrettyLogs(chosenTuningLogs, page);
    if (!written) {
      page.Write(ports::Stream::Out, "failed to generate logs to view\n");
      page.Write(ports::Stream::Out, kLogsSeparator);
      return errors::Fail(written.error());
    }
    page.Write(ports::Stream::Out, kLogsSeparator);
    return {};
  });
}

errors::Status SuggestionScreen::SaveLogs(model::State& state) {
  return operations::SaveTuningEventLogs(*state.Out, chosenTuning->ID, chosenTuningLogs);
}

errors::Status WritePrettyLogs(const operations::SpooledLogs& logs, ports::Page& out) {
  // An operator who has left the pager wants no more of it: the sink then
  // ends the walk over the spool, which is no failure.
  bool left = false;
  try {
    auto written = logs.WriteView([&out, &left](std::string_view piece) -> errors::Status {
      if (!out.Wanted()) {
        left = true;
        return errors::Fail(errors::New("the page is no longer wanted"));
      }
      out.Write(ports::Stream::Out, piece);
      return {};
    });
    if (left) return {};
    return written;
  } catch (const std::exception& e) {
    return errors::Fail(errors::Errorf("Failed to pretty logs, err: {}", e.what()));
  }
}

}  // namespace menus
