#include "menus/suggestion_list.h"

#include <charconv>
#include <utility>

#include <fmt/format.h>

#include "logs/log.h"
#include "menus/decision_summary.h"
#include "menus/numbered_chooser.h"
#include "menus/painted.h"
#include "menus/suggestion_screen.h"
#include "menus/yes_or_no.h"
#include "operations/operations.h"
#include "text/visible.h"

namespace menus {

namespace {

// "Do you want to apply now? (y/n)". At a terminal it first lists what a
// yes would send.
class ApplyQuestion final : public YesOrNoMenu {
 public:
  explicit ApplyQuestion(TuningEvents& list) : YesOrNoMenu("Do you want to apply now? (y/n)"), list_(list) {}
  void Display(model::State& state) override {
    if (!state.Aids->Interactive()) return;
    state.Out->Write(ports::Stream::Out, SendSummary(*state.Aids, list_.tuning().PendingByAsset()));
  }

 private:
  TuningEvents& list_;  // kept alive by the question
};

// The record an entry of the selection stands for: its key is the record's
// position in the whole list, counted from 1.
const model::TuneEvent* entryRecord(const std::vector<model::TuneEvent>& events, const std::string& key) {
  size_t number = 0;
  const auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), number);
  if (ec != std::errc() || end != key.data() + key.size() || number < 1 || number > events.size()) return nullptr;
  return &events[number - 1];
}

// The suggestion selection: the one-line form of each suggestion, numbered.
// Where colour applies, the severity that ends each line is set off.
class SuggestionChooser final : public Menu {
 public:
  explicit SuggestionChooser(const std::vector<model::TuneEvent>& events) : events_(events) {}

  void Display(model::State& state) override {
    std::string lines;
    bool painted = false;
    for (const Option& entry : Opts()) {
      std::string label = entry.name;
      const model::TuneEvent* event = entryRecord(events_, entry.invoke);
      if (event != nullptr && label == event->Represent()) {
        const std::string& severity = event->Severity;
        std::string shown = state.Aids->Paint(ports::Mark::Severity, severity);
        if (shown != severity) {
          label.replace(label.size() - severity.size(), severity.size(), shown);
          painted = true;
        }
      }
      lines += fmt::format("{}. {}\n", entry.invoke, label);
    }
    if (!painted) return Menu::Display(state);
    state.Out->Write(ports::Stream::Out, "\n" + lines + "\n");
  }

 private:
  const std::vector<model::TuneEvent>& events_;  // the tuning screen's records
};

// The suggestions the list shows, each numbered by its position in the
// whole list: a number stays the same suggestion in every list of the
// tuning screen, and a number of another asset is simply not offered.
std::vector<NumberedText> shownChoices(const TuningEvents& list) {
  const std::vector<std::string> texts = getTuningIDs(list.tuningEvents);
  std::vector<NumberedText> choices;
  for (size_t i = 0; i < list.tuningEvents.size(); ++i) {
    if (list.Shows(list.tuningEvents[i])) choices.push_back({i + 1, texts[i]});
  }
  return choices;
}

void addListEntries(TuningEvents& list) {
  Tuning& tuning = list.tuning();
  // A key is always a position in the shared records; the selection's Back
  // skips this list and returns where it would.
  Menu& select = list.Own(std::make_unique<SuggestionChooser>(list.tuningEvents));
  AddChoicesAt(
      select, tuning.Ref(), shownChoices(list),
      [l = &list](model::State& s, const std::string& key) { return l->chooseTuningId(s, key); },
      "[tarn-gate/tuning", "Tuning ID", tuning.Home(), tuning.PendingCounter());
  list.AddOption("1", "Choose tuning suggestion to handle", SimpleTransitHandler(select.Ref()));
  list.AddSave([l = &list](model::State&, const std::string&) { return askToApply(*l, l->tuning().Ref()); });
  list.AddBack(tuning.Ref());
}

}  // namespace

TuningEvents::TuningEvents(Tuning& tuning, std::string asset)
    : Menu(fmt::format("[tarn-gate/tuning/{}] Choose option [Save]:", text::Visible(asset))),
      tuningEvents(tuning.tuningEvents),
      chosenAsset(std::move(asset)),
      tuning_(tuning) {}

TuningEvents& newAllAssetsMenu(Tuning& tuning) {
  TuningEvents& list = tuning.Own(std::make_unique<TuningEvents>(tuning, std::string(kAllAssets)));
  addListEntries(list);
  return list;
}

std::shared_ptr<TuningEvents> newTuningEventsMenu(Tuning& tuning, std::string asset) {
  auto list = NewStage<TuningEvents>(tuning, std::move(asset));
  list->Keep(tuning.Self());
  addListEntries(*list);
  return list;
}

StagePtr askToApply(TuningEvents& list, StageRef ifNo) {
  auto question = NewStage<ApplyQuestion>(list);
  question->AddOption("Y", "Yes",
                      [l = &list](model::State& s, const std::string& key) { return l->saveDecisions(s, key); });
  question->AddOption("N", "No", SimpleTransitHandler(std::move(ifNo)));
  question->Keep(list.Self());
  return question;
}

bool TuningEvents::Shows(const model::TuneEvent& event) const {
  return chosenAsset == kAllAssets || chosenAsset == event.AssetId;
}

void TuningEvents::Display(model::State& state) {
  const std::string shownAsset = text::Visible(chosenAsset);
  logs::InfoLog.Print(fmt::format("Chose to view events for asset: {}\n", shownAsset));
  ports::Output& out = *state.Out;
  out.Print("\nTuning Suggestions: {}\n", shownAsset);
  for (const model::TuneEvent& event : tuningEvents) {
    if (Shows(event)) {
      out.Write(ports::Stream::Out, "==============\n");
      out.Write(ports::Stream::Out, PaintedEvent(*state.Aids, event));
    }
  }
  Menu::Display(state);
}

StagePtr TuningEvents::chooseTuningId(model::State& state, const std::string& key) {
  const int64_t number = state.InputValidator->GetIntValue(key);
  if (number < 1 || static_cast<size_t>(number) > tuningEvents.size()) {
    state.Out->Write(ports::Stream::Out, "there is no matching tuning event for this id! Please try again\n");
    return Self();
  }
  const RecordRef chosen(tuningEvents, static_cast<size_t>(number) - 1);
  logs::InfoLog.Print(fmt::format("chosen tuningId to view logs: {}\n", chosen->Represent()));
  return newTuningEventMenu(state, *this, chosen);
}

StagePtr TuningEvents::saveDecisions(model::State& state, const std::string&) {
  ports::Output& out = *state.Out;
  if (tuning_.PendingCount() == 0) {
    out.Write(ports::Stream::Out, kNothingPending);
    return Self();
  }
  const Tuning::Saving saving = tuning_.SavePending(state);
  // At a terminal a save that stopped part way still says what went out.
  if (state.Aids->Interactive() && !saving.sent.empty()) out.Write(ports::Stream::Out, SentLine(saving.sent));
  if (!saving.status) out.Print("Can't save decisions {}\n", saving.status.error().Plain());
  return Self();
}

}  // namespace menus
