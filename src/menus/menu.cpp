#include "menus/menu.h"

#include <cctype>
#include <utility>

#include <fmt/format.h>

#include "menus/yes_or_no.h"

namespace menus {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool selects(const Option& entry, const std::string& answer) {
  return answer == entry.invoke || answer == lower(entry.invoke) || answer == entry.name ||
         answer == lower(entry.name);
}

// The screen shown with the plain Menu display after an invalid answer; the
// answer that follows goes to the screen itself, so it is handled exactly as
// on the full screen.
class PlainView final : public model::MenuStage {
 public:
  explicit PlainView(Menu& menu) : menu_(menu) {}
  void Display(model::State& state) override { menu_.Menu::Display(state); }
  model::MenuStage* Handle(model::State& state, const std::string& answer) override {
    return menu_.Handle(state, answer);
  }
  std::string InputMsg() const override { return menu_.InputMsg(); }
  std::string Name() const override { return menu_.Name(); }

 private:
  Menu& menu_;
};

}  // namespace

Menu::Menu(Arena& arena, std::string inputMsg)
    : arena_(arena), inputMsg_(std::move(inputMsg)), plain_(std::make_unique<PlainView>(*this)) {}

Menu::~Menu() = default;

void Menu::Display(model::State& state) {
  state.Out->Print("\n");
  for (const auto& entry : opts_) state.Out->Print("{}. {}\n", entry.invoke, entry.name);
  state.Out->Print("\n");
}

model::MenuStage* Menu::Handle(model::State& state, const std::string& answer) {
  auto outcome = HandleWithError(state, answer);
  if (outcome.err && outcome.err->Plain().starts_with("invalid option")) {
    state.Out->Print("This option is Invalid!\n");
  }
  return outcome.next;
}

Menu::Outcome Menu::HandleWithError(model::State& state, const std::string& answer) {
  for (const auto& entry : opts_) {
    if (selects(entry, answer)) return select(state, entry);
  }
  for (const auto& entry : commands_) {
    if (answer == entry.invoke) return select(state, entry);
  }
  return {plain_.get(), errors::Errorf("invalid option: {}", answer)};
}

Menu::Outcome Menu::select(model::State& state, const Option& entry) {
  if (!entry.handle) return {nullptr, errors::New("no handler")};
  // A handler may add entries to this very menu; call copies, not references
  // into the lists.
  HandlerFunc handle = entry.handle;
  const std::string key = entry.invoke;
  return {handle(state, key), std::nullopt};
}

void Menu::AddOption(std::string invoke, std::string name, HandlerFunc handle) {
  opts_.push_back({std::move(invoke), std::move(name), std::move(handle)});
}

void Menu::AddCommand(std::string invoke, std::string name, HandlerFunc handle) {
  commands_.push_back({std::move(invoke), std::move(name), std::move(handle)});
}

void Menu::AddBack(model::MenuStage* back) {
  AddOption("B", "Back", SimpleTransitHandler(back));
  AddCommand("../", "", SimpleTransitHandler(back));
}

void Menu::AddBackWithWarning(model::MenuStage* back, model::MenuStage* current) {
  auto* confirm = NewYesOrNoMenu(arena_, SimpleTransitHandler(back), SimpleTransitHandler(current),
                                 std::string(kUnsavedWarning));
  auto handler = SimpleTransitHandler(confirm);
  AddOption("b", "Back", handler);
  AddCommand("../", "", handler);
}

void Menu::AddQuit() { AddOption("Q", "Quit", QuitStage()); }

void Menu::AddSave(HandlerFunc save) {
  AddOption("S", "Save", save);
  AddCommand("", "Save", std::move(save));
}

void Menu::AddMainMenu(model::MenuStage* mainMenu) { AddCommand("/", "", SimpleTransitHandler(mainMenu)); }

HandlerFunc SimpleTransitHandler(model::MenuStage* next) {
  return [next](model::State&, const std::string&) { return next; };
}

HandlerFunc QuitStage() {
  return [](model::State&, const std::string&) -> model::MenuStage* { return nullptr; };
}

HandlerFunc GetOperationHandler(model::MenuStage* stage, OperationHandlerFunc operation) {
  return [stage, operation = std::move(operation)](model::State& state, const std::string&) {
    if (auto done = operation(state); !done) state.Out->Print("{}\n", done.error().Plain());
    return stage;
  };
}

}  // namespace menus
