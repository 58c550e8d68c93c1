// The menu framework: a Menu is a list of displayed entries (opts) and hidden
// entries (commands), a prompt, and the matching of one typed answer to an
// entry whose handler picks the next stage.
//
// Who keeps a screen alive. A screen lives exactly while the operator can
// still reach it; memory does not grow with the number of screens visited.
// - The stage loop holds the current stage (a StagePtr).
// - A screen made together with another is owned by it (Own): a screen's
//   plain form, the confirmations and selection screens it is built with,
//   and, for the tuning screen, its records and its all-assets list. Every
//   StagePtr to an owned screen shares the ownership of the screen that owns
//   it, so a screen and all it owns live and die together.
// - A screen that a handler makes when the operator asks for it (the tuning
//   screen, a list for one asset, a suggestion screen, a Save question) is a
//   stage of its own (NewStage): only StagePtrs hold it, the loop's and those
//   of the screens made below it. It keeps the stage it was made from (Keep),
//   so that its Back and every other way up stay valid while it lives.
// - Entries and handlers never keep a stage alive: they lead to stages
//   through StageRefs (weak), or call the screen they belong to.
// So leaving a screen for the one above frees it and everything made below
// it; going back to the main menu frees the whole tuning session.
//
// How a screen of its own is built on Menu (the tuning screens follow this):
//
//   class TuningScreen : public Menu {
//    public:
//     TuningScreen(std::vector<model::TuneEvent> events, StageRef home)
//         : Menu("[tarn-gate/tuning] Choose option:"), session_(std::move(events), std::move(home)) {}
//     // Override Display only when the screen shows more than its entries;
//     // end it with Menu::Display(state) so the entry lines follow the header.
//     TuningSession session_;  // the screen's own data
//   };
//
//   auto t = NewStage<TuningScreen>(std::move(events), home);  // made on demand
//   t->Keep(home);                                             // the stage it came from
//   auto& list = NewAllAssetsList(*t, t->Session());           // built with it (Own)
//   t->AddOption("1", "Show ...", SimpleTransitHandler(list.Ref()));
//   t->AddOption("2", "Choose asset to view",
//                [tp = t.get()](model::State& s, const std::string&) { return tp->ChooseAsset(s, 1); });
//   return t;   // a handler returns it as the next stage
//
// - Give a screen its owner (NewStage, Own) before wiring entries that lead
//   to it: Self and Ref need the owner.
// - Handle and InputMsg are never overridden: the matching, the invalid
//   answer and the plain redisplay then behave the same on every screen.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "errors/error.h"
#include "model/interfaces.h"
#include "model/state.h"

namespace menus {

using model::StagePtr;
// A stage held without keeping it alive; entries and handlers hold these.
using StageRef = std::weak_ptr<model::MenuStage>;

// Gets the state and the key of the chosen entry (never the answer as typed);
// returns the next stage, or nullptr to end the run.
using HandlerFunc = std::function<StagePtr(model::State&, const std::string&)>;
// An operation run from a menu: prints its own report, returns an error or none.
using OperationHandlerFunc = std::function<errors::Status(model::State&)>;

// Another name for a displayed entry: gives the key of the entry that answer
// names, or nothing.
using EntryLookup = std::function<std::optional<std::string>(const std::string& answer)>;

struct Option {
  std::string invoke;  // the key the operator types
  std::string name;    // the label shown after the key
  HandlerFunc handle;  // may be empty: choosing the entry then ends the run
};


class Menu;
template <typename T>
std::shared_ptr<T> ShareStage(std::unique_ptr<T> screen);

class Menu : public model::MenuStage {
 public:
  explicit Menu(std::string inputMsg = {});
  ~Menu() override;
  Menu(const Menu&) = delete;
  Menu& operator=(const Menu&) = delete;

  // An empty line, "key. label" for each displayed entry, an empty line.
  void Display(model::State& state) override;
  // Matches the answer; an answer that matches nothing prints
  // "This option is Invalid!" and leads to the screen's plain form.
  StagePtr Handle(model::State& state, const std::string& answer) override;
  std::string InputMsg() const override { return inputMsg_; }

  struct Outcome {
    StagePtr next;
    std::optional<errors::Error> err;
    bool invalidAnswer = false;  // nothing matched the answer
  };
  // Displayed entries first (key, lower-case key, label, lower-case label,
  // entry by entry; the first entry that matches wins), then hidden entries by
  // exact key, then the lookup, when the screen has one. No match: the error
  // "invalid option: <answer>", invalidAnswer and Plain().
  Outcome HandleWithError(model::State& state, const std::string& answer);

  // The screen's base Menu as a stage of its own: the plain Display (no header
  // of a derived screen; a confirmation shows its Y and N lines) with the
  // screen's prompt, entries and handlers. Made once with the screen.
  StagePtr Plain() const;
  // This screen as a stage; it keeps the screen's owner alive.
  StagePtr Self() const;
  // This screen as entries and handlers hold it.
  StageRef Ref() const { return Self(); }

  // Takes over a screen built together with this one; it lives as long as
  // this screen and shares its owner.
  template <typename T>
  T& Own(std::unique_ptr<T> screen) {
    T& owned = *screen;
    static_cast<Menu&>(owned).bindOwner(owner_);
    owned_.push_back(std::move(screen));
    return owned;
  }
  // Keeps above (the stage this screen was made from) alive while this screen
  // lives. For screens that are stages of their own.
  void Keep(StagePtr above) { kept_ = std::move(above); }

  void AddOption(std::string invoke, std::string name, HandlerFunc handle);
  // Room for count more entries, made before a long list is added.
  void ReserveOptions(size_t count) { opts_.reserve(opts_.size() + count); }
  void AddCommand(std::string invoke, std::string name, HandlerFunc handle);
  void SetInputMsg(std::string inputMsg) { inputMsg_ = std::move(inputMsg); }
  // Lets an answer that matches no entry name a displayed one another way;
  // the entry's handler then gets the entry's own key, as always.
  void SetLookup(EntryLookup lookup) { lookup_ = std::move(lookup); }

  // "B" / "Back" and the hidden "../", both to back.
  void AddBack(StageRef back);
  // "Q" / "Quit", which ends the run.
  void AddQuit();
  // "S" / "Save" and a hidden entry with the empty key, so that pressing only
  // Enter saves too.
  void AddSave(HandlerFunc save);

  const std::vector<Option>& Opts() const { return opts_; }
  const std::vector<Option>& Commands() const { return commands_; }

 private:
  template <typename T>
  friend std::shared_ptr<T> ShareStage(std::unique_ptr<T> screen);

  Outcome select(model::State& state, const Option& entry);
  // Makes owner the owner of this screen and of every screen it owns.
  void bindOwner(const std::weak_ptr<const void>& owner);

  // Declared first so that it is let go of last, after everything this
  // screen owns.
  StagePtr kept_;
  std::vector<Option> opts_;
  std::vector<Option> commands_;
  std::string inputMsg_;
  EntryLookup lookup_;
  std::unique_ptr<model::MenuStage> plain_;
  std::weak_ptr<const void> owner_;  // what keeps this screen alive
  std::vector<std::unique_ptr<Menu>> owned_;
};

// Makes screen a stage of its own: it lives while a StagePtr to it, or to a
// screen it owns, is held.
template <typename T>
std::shared_ptr<T> ShareStage(std::unique_ptr<T> screen) {
  std::shared_ptr<T> stage(std::move(screen));
  static_cast<Menu&>(*stage).bindOwner(stage);
  return stage;
}

// A new screen that is a stage of its own.
template <typename T, typename... Args>
std::shared_ptr<T> NewStage(Args&&... args) {
  return ShareStage(std::make_unique<T>(std::forward<Args>(args)...));
}

// The stage ref leads to. It is alive by construction: its owner is the one
// of the screen that holds ref, or one that this owner keeps.
StagePtr Alive(const StageRef& ref);

// A handler that leads to next whatever was chosen.
HandlerFunc SimpleTransitHandler(StageRef next);
// A handler that ends the run.
HandlerFunc QuitStage();
// A handler that runs the operation, prints its error's message as one line
// when it fails, and stays on stage in every case.
HandlerFunc GetOperationHandler(StageRef stage, OperationHandlerFunc operation);

}  // namespace menus
