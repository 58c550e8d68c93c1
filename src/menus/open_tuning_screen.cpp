#include "menus/main_menu.h"
#include "menus/tuning_screen.h"
#include "operations/operations.h"

namespace menus {

StagePtr Main::newTuningMenu(model::State& state, const std::string&) {
  if (!state.AgentIsRunning) {
    state.Out->Print("cannot get tuning, {}\n", "no agent was detected");
    return Self();
  }
  auto events = operations::GetTuningEvents(state);
  if (!events) {
    state.Out->Print("cannot get tuning, {}\n", events.error().Detailed());
    return Self();
  }
  if (events->empty()) {
    state.Out->Write(ports::Stream::Out, "there are no tuning events\n");
    return Self();
  }
  return NewTuningScreen(Self(), std::move(*events));
}

}  // namespace menus
