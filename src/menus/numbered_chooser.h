// The numbered selection screen: one entry per text, numbered from 1, then
// Back; the hidden "/" asks before it leaves for the main menu.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "menus/menu.h"
#include "menus/yes_or_no.h"

namespace menus {

// Makes menu (already owned) a numbered selection screen. The prompt is
// promptStart + "] Choose " + word + ":". Every numbered entry has the
// handler choose, which receives the entry's number as its key. "/" confirms
// first, with a confirmation that menu owns: yes goes to home (the main menu
// of the run, handed in), no goes where Back goes. unsaved, when given,
// counts the decisions that leaving would lose.
void AddNumberedChoices(Menu& menu, StageRef back, const std::vector<std::string>& texts, HandlerFunc choose,
                        std::string_view promptStart, std::string_view word, StageRef home,
                        UnsavedCount unsaved = {});
// A new numbered selection screen owned by owner, the screen that leads to it.
Menu& newSetObjMenu(Menu& owner, StageRef back, const std::vector<std::string>& texts, HandlerFunc choose,
                    std::string_view promptStart, std::string_view word, StageRef home, UnsavedCount unsaved = {});

}  // namespace menus
