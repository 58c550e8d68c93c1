/*
 * Asks whether to save and, on yes, sends the session's pending decisions. The question and the
 * handler hold the session by reference, so each reads what is pending when it runs, not when the
 * question was made.
 */
#include "menus/ask_to_apply.h"

#include <string>

#include "menus/decision_summary.h"
#include "menus/yes_or_no.h"

namespace menus {

namespace {

class ApplyQuestion final : public YesOrNoMenu {
 public:
  explicit ApplyQuestion(const TuningSession& session)
      : YesOrNoMenu("Do you want to apply now? (y/n)"), session_(session) {}
  void Display(model::State& state) override {
    // Piped runs get no text from here; the Y and N entries are never listed, as Menu::Display is
    // not called.
    if (!state.Aids->Interactive()) return;
    state.Out->Write(ports::Stream::Out, SendSummary(*state.Aids, session_.PendingByAsset()));
  }

 private:
  const TuningSession& session_;  // kept alive with the list the question keeps
};

void sendPending(model::State& state, TuningSession& session) {
  ports::Output& out = *state.Out;
  if (session.PendingCount() == 0) {
    out.Write(ports::Stream::Out, kNothingPending);
    return;
  }
  const TuningSession::Saving saving = session.SavePending(state);
  // At a terminal a save that stopped part way still says what went out.
  if (state.Aids->Interactive() && !saving.sent.empty()) out.Write(ports::Stream::Out, SentLine(saving.sent));
  if (!saving.status) out.Print("Can't save decisions {}\n", saving.status.error().Plain());
}

}  // namespace

StagePtr AskToApply(TuningSession& session, StageRef list, StageRef ifNo) {
  auto question = NewStage<ApplyQuestion>(session);
  question->AddOption("Y", "Yes", [&session, list](model::State& state, const std::string&) {
    sendPending(state, session);
    return Alive(list);
  });
  question->AddOption("N", "No", SimpleTransitHandler(std::move(ifNo)));
  // The handlers hold the list only weakly, and Alive aborts on a stage that is gone, so the
  // question must hold it.
  question->Keep(Alive(list));
  return question;
}

}  // namespace menus
