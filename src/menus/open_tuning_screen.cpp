#include "menus/main_menu.h"
#include "menus/tuning_screen.h"
#include "operations/operations.h"

namespace menus {

StagePtr MainMenu::OpenTuningScreen(model::State& state) {
  if (!state.AgentIsRunning) {
    state.Out->Print("cannot get tuning, {}\n", "no agent was detected");
    return Self();
  }
  auto events = operations::GetTuningEvents(state);
  if (!events) {
    state.Out->Print("cannot get tuning, {}\n", events.error().Detailed());
    return Self();
  }
  // Some assets may have failed while others answered: the operator is told
  // how many, after the "no events" line or before the screen that follows.
  const size_t failed = events->failures.size();
  const std::string note = operations::UnreadAssetsNote(failed, state.tuningConfig.AssetsIds.size());
  if (events->records.empty()) {
    state.Out->Write(ports::Stream::Out, "there are no tuning events\n");
    if (failed > 0) state.Out->Print("{}\n", note);
    return Self();
  }
  if (failed > 0) state.Out->Print("{}\n", note);
  return NewTuningScreen(Self(), std::move(events->records));
}

}  // namespace menus
