#include "menus/suggestion_list.h"

#include <utility>

#include <fmt/format.h>

#include "logs/log.h"
#include "menus/ask_to_apply.h"
#include "menus/numbered_choices.h"
#include "menus/painted_event.h"
#include "menus/suggestion_screen.h"
#include "text/integer.h"
#include "text/visible.h"

namespace menus {

namespace {

// The suggestion selection: the one-line form of each suggestion the list
// shows, numbered in the list. Where colour applies, the severity that ends
// each line is set off.
class SuggestionChooser final : public Menu {
 public:
  explicit SuggestionChooser(const SuggestionList& list) : list_(list) {}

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
    return at ? &list_.Session().records[*at] : nullptr;
  }

  const SuggestionList& list_;  // the list that owns this screen
};

// The one-line forms of what the list shows, numbered from 1.
std::vector<std::string> shownChoices(const SuggestionList& list) {
  std::vector<std::string> texts;
  texts.reserve(list.Shown().size());
  for (const size_t at : list.Shown()) texts.push_back(list.Session().records[at].Represent());
  return texts;
}

void addListEntries(SuggestionList& list) {
  TuningSession& session = list.Session();
  // The selection's Back skips this list and returns where it would.
  Menu& select = list.Own(std::make_unique<SuggestionChooser>(list));
  AddNumberedChoices(select, session,
                     {"[tarn-gate/tuning] Choose Tuning ID:", shownChoices(list),
                      [l = &list](model::State& s, size_t number) { return l->ChooseSuggestion(s, number); },
                      session.Back()});
  // In a long list the event ID (from the logs, an export file or the
  // command mode) finds a suggestion where its number would take scrolling.
  select.SetLookup([l = &list](const std::string& answer) -> std::optional<std::string> {
    const std::optional<size_t> number = l->NumberOf(answer);
    if (!number) return std::nullopt;
    return std::to_string(*number);
  });
  list.AddOption("1", "Choose tuning suggestion to handle", SimpleTransitHandler(select.Ref()));
  list.AddSave([&session, l = &list](model::State&, const std::string&) {
    return AskToApply(session, l->Ref(), session.Back());
  });
  list.AddBack(session.Back());
}

}  // namespace

SuggestionList::SuggestionList(TuningSession& session, std::string asset)
    : Menu(fmt::format("[tarn-gate/tuning/{}] Choose option [Save]:", text::Visible(asset))),
      chosenAsset(std::move(asset)),
      session_(session) {
  for (size_t i = 0; i < session.records.size(); ++i) {
    if (Shows(session.records[i])) shown_.push_back(i);
  }
}

SuggestionList& NewAllAssetsList(Menu& tuningScreen, TuningSession& session) {
  SuggestionList& list = tuningScreen.Own(std::make_unique<SuggestionList>(session, std::string(kAllAssets)));
  addListEntries(list);
  return list;
}

std::shared_ptr<SuggestionList> NewAssetList(TuningSession& session, std::string asset) {
  auto list = NewStage<SuggestionList>(session, std::move(asset));
  list->Keep(Alive(session.Back()));
  addListEntries(*list);
  return list;
}

bool SuggestionList::Shows(const model::TuneEvent& event) const {
  return chosenAsset == kAllAssets || chosenAsset == event.AssetId;
}

std::optional<size_t> SuggestionList::RecordOf(size_t number) const {
  if (number < 1 || number > shown_.size()) return std::nullopt;
  return shown_[number - 1];
}

std::optional<size_t> SuggestionList::NumberOf(std::string_view id) const {
  // An empty ID names nothing: pressing Enter must not pick a suggestion.
  if (id.empty()) return std::nullopt;
  for (size_t n = 0; n < shown_.size(); ++n) {
    if (session_.records[shown_[n]].ID == id) return n + 1;
  }
  return std::nullopt;
}

void SuggestionList::Display(model::State& state) {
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
      page.Write(ports::Stream::Out, PaintedEvent(*state.Aids, session_.records[at]));
    }
    return {};
  });
  (void)paged;  // writing the reports cannot fail; leaving the pager early is no failure
  Menu::Display(state);
}

StagePtr SuggestionList::ChooseSuggestion(model::State& state, size_t number) {
  const std::optional<size_t> at = RecordOf(number);
  if (!at) {
    state.Out->Write(ports::Stream::Out, "there is no matching tuning event for this id! Please try again\n");
    return Self();
  }
  const RecordRef chosen = session_.Record(*at);
  logs::InfoLog.Print(fmt::format("chosen tuningId to view logs: {}\n", chosen->Represent()));
  return NewSuggestionScreen(state, session_, chosen, chosenAsset, Ref());
}

}  // namespace menus
