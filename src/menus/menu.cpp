#include "menus/menu.h"

#include <cstdlib>
#include <utility>

#include <fmt/format.h>

#include "text/ascii.h"

namespace menus {

namespace {

bool selects(const Option& entry, const std::string& answer) {
  return answer == entry.invoke || answer == text::ToLower(entry.invoke) || answer == entry.name ||
         answer == text::ToLower(entry.name);
}

// The screen shown with the plain Menu display after an invalid answer; the
// answer that follows goes to the screen itself, so it is handled exactly as
// on the full screen.
class PlainView final : public model::MenuStage {
 public:
  explicit PlainView(Menu& menu) : menu_(menu) {}
  void Display(model::State& state) override { menu_.Menu::Display(state); }
  StagePtr Handle(model::State& state, const std::string& answer) override { return menu_.Handle(state, answer); }
  std::string InputMsg() const override { return menu_.InputMsg(); }

 private:
  Menu& menu_;
};

}  // namespace

StagePtr Alive(const StageRef& ref) {
  StagePtr stage = ref.lock();
  // Going on without it would end the run as if Quit had been chosen; a
  // broken ownership stops here instead.
  if (!stage) std::abort();
  return stage;
}

Menu::Menu(std::string inputMsg) : inputMsg_(std::move(inputMsg)), plain_(std::make_unique<PlainView>(*this)) {}

Menu::~Menu() = default;

void Menu::Display(model::State& state) {
  ports::Output& out = *state.Out;
  out.Write(ports::Stream::Out, "\n");
  for (const auto& entry : opts_) out.Print("{}. {}\n", entry.invoke, entry.name);
  out.Write(ports::Stream::Out, "\n");
}

StagePtr Menu::Handle(model::State& state, const std::string& answer) {
  auto outcome = HandleWithError(state, answer);
  if (outcome.invalidAnswer) state.Out->Write(ports::Stream::Out, "This option is Invalid!\n");
  return outcome.next;
}

Menu::Outcome Menu::HandleWithError(model::State& state, const std::string& answer) {
  for (const auto& entry : opts_) {
    if (selects(entry, answer)) return select(state, entry);
  }
  for (const auto& entry : commands_) {
    if (answer == entry.invoke) return select(state, entry);
  }
  if (lookup_) {
    if (const std::optional<std::string> key = lookup_(answer)) {
      for (const auto& entry : opts_) {
        if (entry.invoke == *key) return select(state, entry);
      }
    }
  }
  return {Plain(), errors::Errorf("invalid option: {}", answer), true};
}

Menu::Outcome Menu::select(model::State& state, const Option& entry) {
  if (!entry.handle) return {nullptr, errors::New("no handler")};
  // A handler may add entries to this very menu; call copies, not references
  // into the lists.
  HandlerFunc handle = entry.handle;
  const std::string key = entry.invoke;
  return {handle(state, key), std::nullopt};
}

StagePtr Menu::Self() const {
  std::shared_ptr<const void> owner = owner_.lock();
  if (!owner) std::abort();  // a screen used before it was given an owner, or after
  return StagePtr(owner, const_cast<Menu*>(this));
}

StagePtr Menu::Plain() const { return StagePtr(Self(), plain_.get()); }

void Menu::bindOwner(const std::weak_ptr<const void>& owner) {
  owner_ = owner;
  for (auto& screen : owned_) screen->bindOwner(owner);
}

void Menu::AddOption(std::string invoke, std::string name, HandlerFunc handle) {
  opts_.push_back({std::move(invoke), std::move(name), std::move(handle)});
}

void Menu::AddCommand(std::string invoke, std::string name, HandlerFunc handle) {
  commands_.push_back({std::move(invoke), std::move(name), std::move(handle)});
}

void Menu::AddBack(StageRef back) {
  AddOption("B", "Back", SimpleTransitHandler(back));
  AddCommand("../", "", SimpleTransitHandler(std::move(back)));
}

void Menu::AddQuit() { AddOption("Q", "Quit", QuitStage()); }

void Menu::AddSave(HandlerFunc save) {
  AddOption("S", "Save", save);
  AddCommand("", "Save", std::move(save));
}

HandlerFunc SimpleTransitHandler(StageRef next) {
  return [next = std::move(next)](model::State&, const std::string&) { return Alive(next); };
}

HandlerFunc QuitStage() {
  return [](model::State&, const std::string&) -> StagePtr { return nullptr; };
}

HandlerFunc GetOperationHandler(StageRef stage, OperationHandlerFunc operation) {
  return [stage = std::move(stage), operation = std::move(operation)](model::State& state, const std::string&) {
    if (auto done = operation(state); !done) state.Out->Print("{}\n", done.error().Plain());
    return Alive(stage);
  };
}

}  // namespace menus
