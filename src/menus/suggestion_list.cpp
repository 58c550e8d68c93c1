#include "menus/suggestion_list.h"

#include <utility>

#include <fmt/format.h>

#include "logs/log.h"
#include "menus/decision_summary.h"
#include "menus/numbered_chooser.h"
#include "menus/painted.h"
#include "menus/suggestion_screen.h"
#include "menus/yes_or_no.h"
#include "operations/operations.h"
#include "text/integer.h"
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

// The suggestion selection: the one-line form of each suggestion the list
// shows, numbered in the list. Where colour applies, the severity that ends
// each line is set off.
class SuggestionChooser final : public Menu {
 public:
  explicit SuggestionChooser(const TuningEvents& list) : list_(list) {}

  void Display(model::State& state) override {
    std::string lines;
    bool painted = false;
    for (const Option& entry : Opts()) {
      std::string label = entry.name;
      const model::TuneEvent* event = entryRecord(entry.invoke);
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
  // The record a numbered entry stands for; none for Back.
  const model::TuneEvent* entryRecord(const std::string& key) const {
    const auto number = text::ParseInt(key, text::IntSyntax::decimal);
    if (!number || *number < 1) return nullptr;
    const std::optional<size_t> at = list_.RecordOf(static_cast<size_t>(*number));
    return at ? &list_.tuningEvents[*at] : nullptr;
  }

  const TuningEvents& list_;  // the list that owns this screen
};

// The one-line forms of what the list shows, numbered from 1.
std::vector<std::string> shownChoices(const TuningEvents& list) {
  std::vector<std::string> texts;
  texts.reserve(list.Shown().size());
  for (const size_t at : list.Shown()) texts.push_back(list.tuningEvents[at].Represent());
  return texts;
}

void addListEntries(TuningEvents& list) {
  Tuning& tuning = list.tuning();
  // A key is always a number of this list; the selection's Back skips this
  // list and returns where it would.
  Menu& select = list.Own(std::make_unique<SuggestionChooser>(list));
  AddNumberedChoices(
      select, tuning.Ref(), shownChoices(list),
      [l = &list](model::State& s, size_t number) { return l->chooseTuningId(s, number); },
      "[tarn-gate/tuning", "Tuning ID", tuning.Home(), tuning.PendingCounter());
  // In a long list the event ID (from the logs, an export file or the
  // command mode) finds a suggestion where its number would take scrolling.
  select.SetLookup([l = &list](const std::string& answer) -> std::optional<std::string> {
    const std::optional<size_t> number = l->NumberOf(answer);
    if (!number) return std::nullopt;
    return std::to_string(*number);
  });
  list.AddOption("1", "Choose tuning suggestion to handle", SimpleTransitHandler(select.Ref()));
  list.AddSave([l = &list](model::State&, const std::string&) { return askToApply(*l, l->tuning().Ref()); });
  list.AddBack(tuning.Ref());
}

}  // namespace

TuningEvents::TuningEvents(Tuning& tuning, std::string asset)
    : Menu(fmt::format("[tarn-gate/tuning/{}] Choose option [Save]:", text::Visible(asset))),
      tuningEvents(tuning.tuningEvents),
      chosenAsset(std::move(asset)),
      tuning_(tuning) {
  for (size_t i = 0; i < tuningEvents.size(); ++i) {
    if (Shows(tuningEvents[i])) shown_.push_back(i);
  }
}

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

std::optional<size_t> TuningEvents::RecordOf(size_t number) const {
  if (number < 1 || number > shown_.size()) return std::nullopt;
  return shown_[number - 1];
}

std::optional<size_t> TuningEvents::NumberOf(std::string_view id) const {
  // An empty ID names nothing: pressing Enter must not pick a suggestion.
  if (id.empty()) return std::nullopt;
  for (size_t n = 0; n < shown_.size(); ++n) {
    if (tuningEvents[shown_[n]].ID == id) return n + 1;
  }
  return std::nullopt;
}

void TuningEvents::Display(model::State& state) {
  const std::string shownAsset = text::Visible(chosenAsset);
  logs::InfoLog.Print(fmt::format("Chose to view events for asset: {}\n", shownAsset));
  // The reports can run to many screens: at a terminal they go through the
  // pager, as the statistics do. The entries follow outside it, beside the
  // prompt that asks for them.
  auto paged = state.Aids->Page(*state.Out, [&](ports::Page& page) -> errors::Status {
    page.Print("\nTuning Suggestions: {}\n", shownAsset);
    for (const size_t at : shown_) {
      if (!page.Wanted()) break;
      page.Write(ports::Stream::Out, "==============\n");
      page.Write(ports::Stream::Out, PaintedEvent(*state.Aids, tuningEvents[at]));
    }
    return {};
  });
  (void)paged;  // writing the reports cannot fail; leaving the pager early is no failure
  Menu::Display(state);
}

StagePtr TuningEvents::chooseTuningId(model::State& state, size_t number) {
  const std::optional<size_t> at = RecordOf(number);
  if (!at) {
    state.Out->Write(ports::Stream::Out, "there is no matching tuning event for this id! Please try again\n");
    return Self();
  }
  const RecordRef chosen(tuningEvents, *at);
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
