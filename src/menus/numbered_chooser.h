// The numbered selection screen: one entry per text, numbered from 1, then
// Back; the hidden "/" asks before it leaves for the main menu.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "menus/menu.h"
#include "menus/yes_or_no.h"

namespace menus {

// What choosing a numbered entry does; number counts from 1. The entries are
// the screen's own, so the number is always one of them.
using NumberedChoice = std::function<StagePtr(model::State&, size_t number)>;

// Makes menu (already owned) a numbered selection screen. The prompt is
// promptStart + "] Choose " + word + ":". Every numbered entry leads through
// choose, with its number. "/" confirms
// first, with a confirmation that menu owns: yes goes to home (the main menu
// of the run, handed in), no goes where Back goes. unsaved, when given,
// counts the decisions that leaving would lose.
void AddNumberedChoices(Menu& menu, StageRef back, const std::vector<std::string>& texts, NumberedChoice choose,
                        std::string_view promptStart, std::string_view word, StageRef home,
                        UnsavedCount unsaved = {});
// A new numbered selection screen owned by owner, the screen that leads to it.
Menu& newSetObjMenu(Menu& owner, StageRef back, const std::vector<std::string>& texts, NumberedChoice choose,
                    std::string_view promptStart, std::string_view word, StageRef home, UnsavedCount unsaved = {});

}  // namespace menus
