// The menu framework: a Menu is a list of displayed entries (opts) and hidden
// entries (commands), a prompt, and the matching of one typed answer to an
// entry whose handler picks the next stage.
//
// Ownership: every screen is made by the run's Arena (arena.h) and lives as
// long as the stage loop. Screens and handlers refer to each other by plain
// pointers, so Back entries and the cycles between screens need no counting.
//
// How a screen of its own is built on Menu (the tuning screens follow this):
//
//   class Tuning : public Menu {
//    public:
//     Tuning(Arena& arena, std::vector<model::TuneEvent> events)
//         : Menu(arena, "[tarn-gate/tuning] Choose option:"), tuningEvents(std::move(events)) {}
//     // Override Display only when the screen shows more than its entries; end
//     // it with Menu::Display(state) so the entry lines follow the header.
//     std::vector<model::TuneEvent> tuningEvents;  // the screen's own data
//   };
//
//   Tuning* t = arena.Make<Tuning>(arena, std::move(events));   // the arena owns it
//   t->AddOption("1", "Show ...", SimpleTransitHandler(list));   // a screen built now
//   t->AddOption("2", "Choose asset to view",
//                [t](model::State& s, const std::string& key) { return t->chooseAsset(s, key); });
//   t->AddBackWithWarning(mainMenu, t);
//   return t;   // a Handler returns it as the next stage
//
// - Make every screen with arena.Make<T>(arena, ...); never own a screen elsewhere.
// - A handler bound to a screen captures the screen's pointer (and pointers to
//   data the screen holds); it stays valid for the whole run.
// - Records shared by several screens (one fetch of tuning events) live in one
//   screen, and the others keep a pointer to them, so a change made through one
//   screen is what every other one shows and saves.
// - Handle, InputMsg and Name are never overridden: the matching, the invalid
//   answer and the plain redisplay then behave the same on every screen.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "errors/error.h"
#include "menus/arena.h"
#include "model/interfaces.h"
#include "model/state.h"

namespace menus {

// Gets the state and the key of the chosen entry (never the answer as typed);
// returns the next stage, or nullptr to end the run.
using HandlerFunc = std::function<model::MenuStage*(model::State&, const std::string&)>;
// An operation run from a menu: prints its own report, returns an error or none.
using OperationHandlerFunc = std::function<errors::Status(model::State&)>;

struct Option {
  std::string invoke;  // the key the operator types
  std::string name;    // the label shown after the key
  HandlerFunc handle;  // may be empty: choosing the entry then ends the run
};

// The question of every confirmation that leaves a screen with unsaved changes.
// Kept as written, slip included: operators' scripts and recorded sessions
// match this text.
inline constexpr std::string_view kUnsavedWarning =
    "Warning: changes won't be saved Do you want to quit anyway? (y/n)";

class Menu : public model::MenuStage {
 public:
  explicit Menu(Arena& arena, std::string inputMsg = {});
  ~Menu() override;
  Menu(const Menu&) = delete;
  Menu& operator=(const Menu&) = delete;

  // An empty line, "key. label" for each displayed entry, an empty line.
  void Display(model::State& state) override;
  // Matches the answer; an answer that matches nothing prints
  // "This option is Invalid!" and leads to the screen's plain form.
  model::MenuStage* Handle(model::State& state, const std::string& answer) override;
  std::string InputMsg() const override { return inputMsg_; }
  std::string Name() const override { return name_; }

  struct Outcome {
    model::MenuStage* next = nullptr;
    std::optional<errors::Error> err;
  };
  // Displayed entries first (key, lower-case key, label, lower-case label,
  // entry by entry; the first entry that matches wins), then hidden entries by
  // exact key. No match: the error "invalid option: <answer>" and Plain().
  Outcome HandleWithError(model::State& state, const std::string& answer);

  // The screen's base Menu as a stage of its own: the plain Display (no header
  // of a derived screen; a confirmation shows its Y and N lines) with the
  // screen's prompt, entries and handlers. Made once with the screen.
  model::MenuStage* Plain() const { return plain_.get(); }

  void AddOption(std::string invoke, std::string name, HandlerFunc handle);
  void AddCommand(std::string invoke, std::string name, HandlerFunc handle);
  void SetInputMsg(std::string inputMsg) { inputMsg_ = std::move(inputMsg); }

  // "B" / "Back" and the hidden "../", both to back.
  void AddBack(model::MenuStage* back);
  // "b" / "Back" and the hidden "../", both to one confirmation made here:
  // yes goes to back, no stays on current.
  void AddBackWithWarning(model::MenuStage* back, model::MenuStage* current);
  // "Q" / "Quit", which ends the run.
  void AddQuit();
  // "S" / "Save" and a hidden entry with the empty key, so that pressing only
  // Enter saves too.
  void AddSave(HandlerFunc save);
  // The hidden "/" that leads to mainMenu (in practice a confirmation first).
  void AddMainMenu(model::MenuStage* mainMenu);

  const std::vector<Option>& Opts() const { return opts_; }
  const std::vector<Option>& Commands() const { return commands_; }
  // The arena that owns this screen; screens built by its handlers go there too.
  Arena& arena() const { return arena_; }

 private:
  Outcome select(model::State& state, const Option& entry);

  Arena& arena_;
  std::string name_;
  std::vector<Option> opts_;
  std::vector<Option> commands_;
  std::string inputMsg_;
  std::unique_ptr<model::MenuStage> plain_;
};

// A handler that leads to next whatever was chosen.
HandlerFunc SimpleTransitHandler(model::MenuStage* next);
// A handler that ends the run.
HandlerFunc QuitStage();
// A handler that runs the operation, prints its error's message as one line
// when it fails, and stays on stage in every case.
HandlerFunc GetOperationHandler(model::MenuStage* stage, OperationHandlerFunc operation);

}  // namespace menus
