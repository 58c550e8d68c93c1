#include "menus/numbered_chooser.h"

#include <memory>

#include <fmt/format.h>

#include "menus/yes_or_no.h"

namespace menus {

void AddNumberedChoices(Menu& menu, StageRef back, const std::vector<std::string>& texts, HandlerFunc choose,
                        std::string_view promptStart, std::string_view word, StageRef home, UnsavedCount unsaved) {
  std::vector<NumberedText> choices;
  choices.reserve(texts.size());
  for (size_t i = 0; i < texts.size(); ++i) choices.push_back({i + 1, texts[i]});
  AddChoicesAt(menu, std::move(back), choices, std::move(choose), promptStart, word, std::move(home),
               std::move(unsaved));
}

void AddChoicesAt(Menu& menu, StageRef back, const std::vector<NumberedText>& choices, HandlerFunc choose,
                  std::string_view promptStart, std::string_view word, StageRef home, UnsavedCount unsaved) {
  menu.SetInputMsg(fmt::format("{}] Choose {}:", promptStart, word));
  for (const NumberedText& choice : choices) menu.AddOption(std::to_string(choice.number), choice.text, choose);
  menu.AddBack(back);
  auto& confirm =
      menu.Own(NewUnsavedWarning(SimpleTransitHandler(home), SimpleTransitHandler(std::move(back)), unsaved));
  menu.AddCommand("/", "", WarnIfUnsaved(confirm.Ref(), std::move(home), std::move(unsaved)));
}

Menu& newSetObjMenu(Menu& owner, StageRef back, const std::vector<std::string>& texts, HandlerFunc choose,
                    std::string_view promptStart, std::string_view word, StageRef home, UnsavedCount unsaved) {
  Menu& menu = owner.Own(std::make_unique<Menu>());
  AddNumberedChoices(menu, std::move(back), texts, std::move(choose), promptStart, word, std::move(home),
                     std::move(unsaved));
  return menu;
}

Menu& newSetObjMenuAt(Menu& owner, StageRef back, const std::vector<NumberedText>& choices, HandlerFunc choose,
                      std::string_view promptStart, std::string_view word, StageRef home, UnsavedCount unsaved) {
  Menu& menu = owner.Own(std::make_unique<Menu>());
  AddChoicesAt(menu, std::move(back), choices, std::move(choose), promptStart, word, std::move(home),
               std::move(unsaved));
  return menu;
}

}  // namespace menus
